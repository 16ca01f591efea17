// Every text tool on every library stream against the same call through a forwarding
// stream, which the tools cannot see into: awkward texts and a few thousand seeded random
// ones, narrow bytes and widened units, outputs with room, filling up, read-only,
// forwarding and paged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_corpus.h"
#include "text_differential.h"

namespace {

using textdiff::Case;
using textdiff::NextRandom;

// Alphabets the random texts are drawn from: separators and line ends, quotes and escapes,
// settings text, GBK and UTF-8 bytes, and any byte at all.
const char *const kAlphabets[] = {
    "ab \t\r\n.,;=:\"\\",
    "key = value\r\n#:,=\xEF\xBB\xBF \t",
    "\x80\x81\xFE\xFF\xD6\xD0\xE4\xB8\xAD a\n",
    "aAbBzZ the THE word\n\r.",
    "\"\\'\n\0x",
};

std::string RandomText(uint32_t *seed, size_t max_len) {
  const uint32_t kind = NextRandom(seed) % 6;
  const size_t len = NextRandom(seed) % (max_len + 1);
  std::string t;
  for (size_t i = 0; i < len; i++) {
    if (kind == 5) {
      t += static_cast<char>(NextRandom(seed) & 0xFF);
    } else {
      const char *a = kAlphabets[kind];
      const size_t n = kind == 4 ? 6 : std::char_traits<char>::length(a);
      t += a[NextRandom(seed) % n];
    }
  }
  return t;
}

// A search word or key: a piece of the text (NULs dropped, case flipped now and then) or
// a short random text.
std::string WordFrom(const std::string &text, uint32_t *seed) {
  std::string w;
  if (!text.empty() && NextRandom(seed) % 3 != 0) {
    const size_t at = NextRandom(seed) % text.size();
    w = text.substr(at, NextRandom(seed) % 5);
  } else {
    w = RandomText(seed, 3);
  }
  std::string clean;
  for (char c : w) {
    if (c == 0) continue;
    if (NextRandom(seed) % 4 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    clean += c;
  }
  return clean;
}

// Widened units, now and then with a trailing part of a unit.
std::string MaybeWiden(const std::string &text, uint32_t *seed) {
  if (NextRandom(seed) % 2 == 0) return text;
  std::string w = Widen(text);
  return w + std::string(NextRandom(seed) % 4, 'q');
}

Case MakeCase(const std::string &text, uint32_t seed) {
  Case c;
  c.seed = seed;
  c.text = MaybeWiden(text, &seed);
  c.word = WordFrom(text, &seed);
  c.word2 = WordFrom(text, &seed);
  c.has_word2 = NextRandom(&seed) % 4 != 0;
  const uint32_t p = NextRandom(&seed) % 3;
  c.pattern = p == 0 ? c.word : p == 1 ? MaybeWiden(c.word, &seed) : c.text.substr(0, 3);
  return c;
}

// Runs every tool on the case, on every kind of stream or on every third kind from
// the given one; false after the first few differences.
bool Compare(const Case &c, int *failures, size_t every = 1, size_t first = 0) {
  for (size_t k = first % every; k < textdiff::Kinds().size(); k += every) {
    const textdiff::Kind &kind = textdiff::Kinds()[k];
    std::vector<std::string> traces[2];
    textdiff::RunBoth(c, kind, traces);
    textdiff::Forget();
    for (size_t t = 0; t < traces[0].size(); t++) {
      if (traces[0][t] == traces[1][t]) continue;
      ADD_FAILURE() << textdiff::Tools()[t].name << " on " << kind.name << ", text '"
                    << textdiff::Printable(c.text) << "', word '" << textdiff::Printable(c.word)
                    << "', seed " << c.seed << "\nseen into:\n"
                    << traces[0][t] << "through a forwarding stream:\n"
                    << traces[1][t];
      if (++*failures >= 10) return false;
      break;
    }
  }
  return true;
}

TEST(TextDifferential, AwkwardTexts) {
  std::vector<std::string> texts = Corpus();
  texts.insert(texts.end(), {
      "\xEF\xBB\xBFkey=value\r\nk2 : v2\n",
      "a\"b\\\"c\"d\\",
      "line\r\r\n\r\nlast\r",
      "\x80\n\x81\x0A\xFF\xFE",
      std::string(100, ' ') + "word" + std::string(70, '\t'),
      "the theme THE\nthe",
      std::string("\0\0\n\0", 4),
      // Line ends and carriage returns on each side of the sixteen-byte steps of a scan.
      std::string(15, 'a') + "\r" + std::string(16, 'b') + "\r\r\n" + std::string(31, 'c') +
          "\n" + std::string(32, 'd') + "\r\n" + std::string(47, 'e') + "\r" +
          std::string(17, 'f'),
  });
  int failures = 0;
  for (size_t i = 0; i < texts.size(); i++) {
    for (uint32_t variant = 0; variant < 4; variant++) {
      if (!Compare(MakeCase(texts[i], static_cast<uint32_t>(i * 131 + variant)), &failures))
        return;
    }
  }
}

// Settings lines that the key reader finds awkward, each looked up with the key 'key' (and
// the tools' other calls with it), narrow and wide, under several seeds so that every kind
// of output (one that fills midway among them) takes the value; each seed runs on a third
// of the stream kinds.
TEST(TextDifferential, AwkwardSettingsLines) {
  const std::string cut(FILEBASE_LINE_BUF_SIZE, ' ');
  const std::string lines[] = {
      // The key at the 4095/4096 cut of the line buffer, before it and across it.
      cut.substr(0, 4093) + "key=v\nkey=second\n",
      cut.substr(0, 4092) + "key=v\n",
      cut.substr(0, 4091) + "key = value\n",
      cut.substr(0, 4094) + "key=v\nkey=w\n",
      "key = " + std::string(5000, 'v') + "\n",
      // Carriage returns without a line feed, inside the key, the separator and the value.
      "key\r=value\rmore",
      "k\rey = v\r\n\rkey\r \r=\r x\r\r\n",
      "key = v\r",
      "key = a\rb\r\n",
      "\r\r\n\rkey=after\n",
      // Separators in the value, a separator that is not accepted, a separator first.
      "key = a=b:c,d\n",
      "key, no\nkey: yes\n",
      "=key=v\n:: key :: v\n",
      // The key in another case, inner spaces, a longer key and a shorter one.
      "KEY = upper\n",
      "kEy\t=\tmixed \n",
      "keys = no\nke = no\nk ey = no\nkey = yes\n",
      "key = no\tno\nkeyboard\n",
      "ke\n",
      "key, no\n",
      // The last line compared differs from the key early, its key ending before a carriage
      // return, in a blank or at a split unit.
      "kez = no\nke \r\n",
      "ke \r= no\n\n",
      "ke\t\rx\n",
      "k,\r\nkex\n",
      // A byte-order mark, alone and before a key.
      "\xEF\xBB\xBFkey=v\n",
      "\xEF\xBB\xBF\nkey=v\n",
      // Lines of spaces, empty lines, a NUL first.
      "     \n\t \t\n\nkey=v\n",
      std::string("\0key=no\nkey=yes\n", 17),
      "  =  \n",
      // A value that fills a small output midway, and an empty value.
      "key = a long value that no small output holds\n",
      "key =\nkey = later\n",
  };
  int failures = 0;
  for (size_t i = 0; i < sizeof lines / sizeof lines[0]; i++) {
    for (uint32_t seed = 0; seed < 6; seed++) {
      for (bool wide : {false, true}) {
        Case c;
        c.text = wide ? Widen(lines[i]) : lines[i];
        c.word = "key";
        c.word2 = "KEY";
        c.has_word2 = true;
        c.pattern = wide ? Widen(c.word) : c.word;
        c.seed = static_cast<uint32_t>(i * 977 + seed * 31 + (wide ? 7 : 0));
        if (!Compare(c, &failures, 3, seed)) return;
      }
    }
  }
}

TEST(TextDifferential, SeededRandomTexts) {
  uint32_t seed = 20261224;
  int failures = 0;
  for (int i = 0; i < 3000; i++) {
    const std::string text = RandomText(&seed, i % 50 == 0 ? 300 : 60);
    // Each kind of stream gets a third of the texts.
    if (!Compare(MakeCase(text, NextRandom(&seed)), &failures, 3, static_cast<size_t>(i))) return;
  }
}

}  // namespace
