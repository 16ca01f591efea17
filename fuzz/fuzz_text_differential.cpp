// Every text tool on a library stream against the same call through a forwarding stream
// the library cannot see into, on arbitrary input: results, outputs, offsets, the stream's
// bytes and the log must agree (the same comparison as the differential test).
#include "fuzz_support.h"
#include "tests/text_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  textdiff::Case c;
  c.seed = static_cast<uint32_t>(in.Below(65536)) << 16 | in.Below(65536);
  const textdiff::Kind &kind = textdiff::Kinds()[in.Below(
      static_cast<uint32_t>(textdiff::Kinds().size()))];
  c.word = in.Bytes(6);
  c.word.erase(std::remove(c.word.begin(), c.word.end(), '\0'), c.word.end());
  c.word2 = in.Bytes(6);
  c.word2.erase(std::remove(c.word2.begin(), c.word2.end(), '\0'), c.word2.end());
  c.has_word2 = in.Byte() % 4 != 0;
  c.pattern = in.Bytes(12);
  c.text = in.Bytes(400);
  std::vector<std::string> traces[2];
  textdiff::RunBoth(c, kind, traces);
  textdiff::Forget();
  for (size_t t = 0; t < traces[0].size(); t++) {
    if (traces[0][t] != traces[1][t]) {
      fprintf(stderr, "%s on %s\nseen into:\n%sthrough a forwarding stream:\n%s",
              textdiff::Tools()[t].name, kind.name, traces[0][t].c_str(), traces[1][t].c_str());
    }
    FUZZ_CHECK(traces[0][t] == traces[1][t]);
  }
  return 0;
}
