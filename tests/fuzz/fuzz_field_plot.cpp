// The field-plot tree file and the binary tree file. Invariants: a tree file reads whole or is
// refused with InputError; a binary file is refused or gives exactly the records its header
// counts, and writing them again gives the file's first 60 + 76 n bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz_support.h"
#include "viewer/field_plot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  try {
    const viewer::FieldPlotTreeData plot =
        viewer::ParseFieldPlotTreeFile(std::string(reinterpret_cast<const char*>(data), size), "plot.txt");
    for (const viewer::FieldPlotTree& tree : plot.trees) {
      (void)viewer::StemVolume(tree.c2, tree.d, tree.h);
      (void)viewer::PlotToMap(plot.transform, tree);
    }
  } catch (const common::InputError&) {
  }
  try {
    const viewer::BinaryTreeData binary = viewer::DecodeBinaryTreeFile({data, size}, "trees.bin");
    const std::vector<std::uint8_t> again = viewer::EncodeBinaryTreeFile(binary);
    QUORV_FUZZ_CHECK(again.size() == viewer::kBinaryTreeHeaderBytes +
                                         viewer::kBinaryTreeRecordBytes * binary.records.size(),
                     "the header counts the records");
    QUORV_FUZZ_CHECK(again.size() <= size && std::memcmp(again.data(), data, again.size()) == 0,
                     "the records read write back to the same bytes");
  } catch (const common::InputError&) {
  }
  return 0;
}
