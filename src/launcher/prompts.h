// The two boxes of the patch phase: the question after a cancelled patch and
// the summary at the end of the walk.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/run_state.h"

enum class CancelAnswer { Stop, GoOn };

// A box without owner.  In a quiet run none is shown: the trace gets its text
// on one line and the answer is 0, as from a box that could not be shown.
std::int32_t ShowMessageBox(const std::u16string& text, const std::u16string& caption,
                            std::uint32_t flags, bool quiet);

// Asks whether the whole installation is to be cancelled; OK stops, anything
// else (Cancel, Escape, a failed box) goes on.  Writes one trace line.
CancelAnswer ConfirmCancel(std::int32_t patchedCount, const std::u16string& branding,
                           const std::u16string& patchBranding, bool quiet = false);

// The final box: the components patched, or that none was found.
void ShowRunSummary(std::int32_t patchedCount, const StringList& patchedComponents,
                    const std::u16string& branding, const std::u16string& patchBranding,
                    bool quiet = false);
