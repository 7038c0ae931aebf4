#pragma once

namespace quorv::test {
// Hook run once before the tests; the window tests define it to create their
// QApplication, the others use the empty default (weak symbol).
void BeforeTests(int& argc, char** argv);
}  // namespace quorv::test
