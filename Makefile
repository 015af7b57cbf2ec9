# Entry points for people: `make` builds Launcher.exe, `make test` runs every
# test, `make demo` runs the launcher on an example bundle under Wine.
# Each installs what is missing first (Debian 12, as root).

JOBS ?= $(shell nproc)
CTEST_ARGS ?=
# The -j of each build made by make; empty when the builds run side by side
# under the job server of one make (the test target).
BUILD_JOBS = -j $(JOBS)

# One line a step: no "Entering directory" lines from the builds' own makes,
# and CMake's configure output shown only when it fails.
MAKEFLAGS += --no-print-directory
CONFIGURE = @./scripts/configure.sh

.PHONY: all deps win32 win64 host tools fuzz-build test demo dist fuzz bench differential clean

all: win32

deps:
	@./scripts/install-deps.sh

win32: deps
	$(CONFIGURE) win32
	+cmake --build build/win32 $(BUILD_JOBS)
	@echo "built build/win32/Launcher.exe"

win64: deps
	$(CONFIGURE) win64 -DLAUNCHER_BUILD_TEST_HELPERS=OFF
	+cmake --build build/win64 $(BUILD_JOBS)

# Ninja: the test programs' objects compile while the libraries they link are
# still being built, where make would wait for those first.  Ninja takes no
# part in make's job server, so this build keeps a -j of its own.
host: deps
	$(CONFIGURE) host
	cmake --build build/host -j $(JOBS)

# launcher-check as shipped: optimised, without sanitizers.
tools: deps
	$(CONFIGURE) tools
	cmake --build build/tools -j $(JOBS) --target launcher-check

fuzz-build: deps
	$(CONFIGURE) fuzz
	+cmake --build build/fuzz $(BUILD_JOBS)

# Host unit tests, the checks of the Windows builds, the INI reader against
# Wine's, the Wine scenarios and short fuzz runs: one ctest, one summary.
# The four builds it needs run side by side, so that while one build is
# configured or links alone the others compile; those made by make are held
# to JOBS compilers together by make's job server, which their own makes
# take part in.
# Every test has a TIMEOUT of its own; --timeout is the bound of any that
# lacks one, so a hang fails the run instead of holding it.
test: deps
	+@$(MAKE) -j $(JOBS) --output-sync=target --assume-old=deps BUILD_JOBS= \
	  win32 win64 fuzz-build host tools
	ctest --test-dir build/host -j $(JOBS) --timeout 300 --output-on-failure $(CTEST_ARGS)

demo: win32 tools
	./scripts/demo.sh

# make dist SIGN_PFX=FILE SIGN_PASSWORD_FILE=FILE [SIGN_CA_FILE=FILE] [SIGN_TIMESTAMP_URL=URL] [SIGN_URL=URL]
# signs every executable of the release folder (scripts/dist.sh).
dist: win32 tools
	@SIGN_PFX="$(SIGN_PFX)" SIGN_PASSWORD_FILE="$(SIGN_PASSWORD_FILE)" SIGN_CA_FILE="$(SIGN_CA_FILE)" \
	  SIGN_TIMESTAMP_URL="$(SIGN_TIMESTAMP_URL)" SIGN_URL="$(SIGN_URL)" ./scripts/dist.sh

fuzz: fuzz-build
	./tests/fuzz/run-long.sh $${FUZZ_SECONDS:-300}

bench: win32 tools
	./tests/bench/run-bench.sh

# make differential [CASES=N] [SEED=S]: N random bundles and machines per
# architecture through the real launcher under Wine and through the preview,
# in JOBS prefixes side by side; every disagreement cut down to a smallest
# case under build/differential/cases.
CASES ?= 200
SEED ?= 24
differential: win32 tools
	python3 tests/wine/differential.py many --work build/differential \
	  --launcher build/win32/Launcher.exe --helpers build/win32/helpers \
	  --preview build/tools/launcher-check --cases $(CASES) --seed $(SEED) --jobs $(JOBS)

clean:
	rm -rf build
