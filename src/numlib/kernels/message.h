#pragma once

#include <cstdint>
#include <string>

namespace quorv::numlib {

// Receives one message: the text unchanged, the routine's fixed caption, and the pointer
// given at installation. Same shape as the exported QuorvcalcMessageHandler.
using MessageHandler = void (*)(const char* text, const char* caption, void* user);

// Installs the handler for all later messages; a null handler restores the stderr fallback.
//
// The library keeps no state between calls with this one exception: the host's handler and
// its user pointer live in the library from installation until replaced. Installation and
// messages happen on the host's single user-interface thread, so no lock guards them.
void SetMessageHandler(MessageHandler handler, void* user);

// Reports a message: through the installed handler, or as "caption: text" on stderr (with a
// line feed added when the text has none at its end). Never opens a window, never ends the
// process, and returns once the handler has returned. Null texts count as empty.
void ShowMessage(const char* text, const char* caption);
inline void ShowMessage(const std::string& text, const char* caption) { ShowMessage(text.c_str(), caption); }

// A whole number as "%d" writes it (no locale takes part).
std::string IntText(std::int64_t value);

}  // namespace quorv::numlib
