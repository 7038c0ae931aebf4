// Prints the name of every export of quorvcalc_exports.def, one a line, for the check that
// the built library exports exactly these names (numlib/check_exports.cmake).
#include <quorvcalc.h>

#include <cstdio>

int main() {
#define QUORVCALC_HOST_EXPORT(ret, name, params, args) std::puts(#name);
#define QUORVCALC_EXPORT(method, ret, name, params, args) std::puts(#name);
#include <quorvcalc_exports.def>
  return 0;
}
