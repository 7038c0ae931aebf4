// A stand-in for the calculation library, for the loader's tests: it exports entries whose
// names have no underscore after MYFUNC, the host's message-handler entry on the library's
// own message kernel, and one entry that reports a message through it. It does not include
// quorvcalc.h, so the real declarations of these names can arrive there without a clash.
#include <cstdint>

#include "kernels/message.h"

#define STAND_IN_API __attribute__((visibility("default")))

extern "C" {

STAND_IN_API void quorvcalc_set_message_handler(quorv::numlib::MessageHandler handler, void* user) {
  quorv::numlib::SetMessageHandler(handler, user);
}

// Each answers with its own value, so a test sees which entry it reached.
STAND_IN_API std::int32_t MYFUNCSPLITTORGB(std::int32_t v) { return v + 1; }
STAND_IN_API std::int32_t MYFUNCREADTIFFHEADER(std::int32_t v) { return v + 2; }
STAND_IN_API std::int32_t MYFUNCREADTIFFHEADERZUMVEL(std::int32_t v) { return v + 3; }
STAND_IN_API std::int32_t MYFUNC_SPLITTORGB(std::int32_t v) { return v + 4; }

// Reports the text with the caption as a routine of the library does, then returns 1.
STAND_IN_API std::int32_t quorvcalc_stand_in_message(const char* text, const char* caption) {
  quorv::numlib::ShowMessage(text, caption);
  return 1;
}

}  // extern "C"
