// The template files of the tree-top chain (the four-line and the one-line header, each with its
// raster). Invariants: a template that reads has a side from 1 to the limit and exactly width x
// height bytes; written again in either header form it reads back the same.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "treematch/template_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  const std::string header = provider.ConsumeRandomLengthString(200);
  const std::string raster = provider.ConsumeRemainingBytesAsString();
  fuzz::WriteProgramFile("c:\\data\\temp0.img", header);
  fuzz::WriteProgramFile("c:\\data\\temp0.raw", raster);

  const common::OrRefusal<treematch::TemplateRaster> read =
      treematch::ReadTemplate("c:\\data\\temp0.img", "c:\\data\\temp0.raw");
  if (!read) {
    QUORV_FUZZ_CHECK(!read.reason().empty(), "a refused template says why");
    return 0;
  }
  const treematch::TemplateRaster& t = *read;
  QUORV_FUZZ_CHECK(t.width >= 1 && t.width <= treematch::kMaxTemplateSide && t.height >= 1 &&
                       t.height <= treematch::kMaxTemplateSide,
                   "a template's sides are within the limit");
  QUORV_FUZZ_CHECK(t.bytes.size() == static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height),
                   "a template holds width x height bytes");
  QUORV_FUZZ_CHECK(treematch::WriteTemplate("c:\\data\\test_0_1.img", treematch::ScaledTemplateHeaderText(t),
                                            "c:\\data\\test_0_1.raw", t),
                   "a template read can be written");
  const common::OrRefusal<treematch::TemplateRaster> again =
      treematch::ReadTemplate("c:\\data\\test_0_1.img", "c:\\data\\test_0_1.raw");
  QUORV_FUZZ_CHECK(again && *again == t, "a written template reads back the same");
  return 0;
}
