// The C++ run-time's failure paths as Launcher.exe has them: the process ends
// at once.  Launcher.exe is built without exceptions; these definitions take
// the place of the library's throwing ones, which would otherwise pull in the
// exception classes, the unwinder, the verbose terminate handler with its
// demangler and printf: five times the size of the launcher's own code.
//
// What reaches them: a failed allocation, and the length and range checks
// of the standard containers and strings (a length beyond max_size(), an
// out-of-range at()).  Out of memory cannot happen in practice at these
// sizes: a run holds a few hundred short texts, every read is bounded by its
// buffer (260 characters, 10240 for an application section), and the whole
// process needs a few megabytes.  The other checks guard against faults of
// the program itself.  Either way there is nothing sensible to go on with,
// and nothing to tell the user that the trace log has not already said, so
// the process ends without unwinding, without exit handlers and without a
// box, with exit code 3 (what an abort gives).
//
// Linked into Launcher.exe only.  LauncherCheck.exe, the test programs and
// the host builds keep the library's own definitions, and exceptions.
#include <bits/functexcept.h>

#include <cstdlib>
#include <new>
#include <string>

// The narrow string of the trace log's bytes.  The library ships its members
// ready-made, but compiled with exceptions, and linking them would bring the
// whole exception machinery back; instantiated here, they are compiled as
// the rest of Launcher.exe is, and the linker keeps only the members used.
template class std::basic_string<char>;

namespace {

[[noreturn]] void EndProcessAtOnce() {
  std::_Exit(3);
}

void* AllocateOrEnd(std::size_t size) {
  // malloc(0) may answer null; a request for nothing still gets a pointer.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    EndProcessAtOnce();
  }
  return block;
}

}  // namespace

namespace std {

void __throw_bad_exception() { EndProcessAtOnce(); }
void __throw_bad_alloc() { EndProcessAtOnce(); }
void __throw_bad_array_new_length() { EndProcessAtOnce(); }
void __throw_bad_cast() { EndProcessAtOnce(); }
void __throw_bad_typeid() { EndProcessAtOnce(); }
void __throw_logic_error(const char*) { EndProcessAtOnce(); }
void __throw_domain_error(const char*) { EndProcessAtOnce(); }
void __throw_invalid_argument(const char*) { EndProcessAtOnce(); }
void __throw_length_error(const char*) { EndProcessAtOnce(); }
void __throw_out_of_range(const char*) { EndProcessAtOnce(); }
void __throw_out_of_range_fmt(const char*, ...) { EndProcessAtOnce(); }
void __throw_runtime_error(const char*) { EndProcessAtOnce(); }
void __throw_range_error(const char*) { EndProcessAtOnce(); }
void __throw_overflow_error(const char*) { EndProcessAtOnce(); }
void __throw_underflow_error(const char*) { EndProcessAtOnce(); }

}  // namespace std

// The terminate handler the library installs by default; nothing in the
// launcher calls it, but its definition must not pull in the demangler.
namespace __gnu_cxx {
void __verbose_terminate_handler() { EndProcessAtOnce(); }
}  // namespace __gnu_cxx

extern "C" void __cxa_pure_virtual() { EndProcessAtOnce(); }

void* operator new(std::size_t size) { return AllocateOrEnd(size); }
void* operator new[](std::size_t size) { return AllocateOrEnd(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// The C run-time's report of a failed mathematical function, which the start-up
// code installs: the launcher calls none, and the run-time's own prints a
// message with its texts.  Answering 0 keeps the default handling.
struct _exception;
extern "C" int _matherr(struct _exception*) { return 0; }
