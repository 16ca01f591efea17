#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: a few inputs
# laid out as each target reads them (choice bytes first, then the text), so that fuzzing
# starts from the interesting shapes instead of from nothing. Run again after changing a
# target's input layout; the files are committed.
set -euo pipefail
corpus=$(cd "$(dirname "$0")/.." && pwd)/fuzz/corpus

seed() {  # target, file name, printf format of the bytes
  mkdir -p "$corpus/$1"
  # shellcheck disable=SC2059  # the format is the data
  printf "$3" > "$corpus/$1/$2"
}

# misc: four bytes of a number, then a pattern and a text, each after a two-byte length.
seed misc glob '\x00\x00\x00\x05\x00\x05*.txt\x00\x05a.txt'
seed misc retry '\x80\x00\x00\x01\x00\x07a*b?c*d\x00\x09aXbYcZZdd'
seed misc numbers '\x7f\xff\xff\xff\x00\x060X001f\x00\x0a2147483648'
seed misc float '\x00\x00\x00\x00\x00\x04-1.5\x00\x0412ab'

# tokenizer: default-set flag, split set (length, bytes), a wide unit, the escape and end
# bytes and the start of a quoted text, then the stream's kind, page size and piece count
# (with the cuts of a combined stream), then the text.
seed tokenizer default '\x01\x00\x00\x00\\"\x00\x00\x00\x00foo.bar baz\r\nab\x00cd  \n\n (a_b+1)\n'
seed tokenizer split-set '\x00\x00\x02,;\x00%%;\x02\x02\x00\x02\x60\xa0a,b;;c\n\n\t x y ,\r\n'
seed tokenizer paged '\x01\x00\x00\x00\\\n\x04\x01\x00\x00one\ntwo\n\nthree\r\n\x00 four'
seed tokenizer wide '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00a\x00\x00\x00 \x00\x00\x00b\x00\x00\x00\n\x00\x00\x00c\x00\x00\x00,\x00\x00\x00\x00\x00\x01\x00'

# memfile: the page size, then operations: an operation byte and its arguments (counts and
# positions in two bytes, texts after a two-byte length).
seed memfile edits '\x01\x00\x00\x0bhello world\x02\x00\x06\x04\x00\x03XYZ\x00\x04\x00\x07\x05\x00\x06\x0c\x00\x04\x00\x0c\x0b\x00\x28A\x03\x00\x14\x0d\x00\x80\x01\x00\x30'
seed memfile pages '\x00\x00\x00\x40abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/\x02\x00\x24\x04\x00\x02<>\x00\x04\x00\x06\x06\x00\x90\x0f\x00\x02yz'

# combfile: the member count, the members (each after a two-byte length), then operations.
seed combfile members '\x02\x00\x03abc\x00\x00\x00\x02de\x00\x00\x05\x00\x00\x05\x01\x00\x08\x02\x09\x00\x05\x00\x09\x06\x00\x06\x08\x00\x03xyz\x0a\x00\x07\x0b\x00\x02cd'

# paths: the part selector, the directory (after a two-byte length), the stream's kind,
# page size and piece count (with cuts), then the path.
seed paths relative '\x0f\x00\x07/home/u\x00\x00\x00../x/./y'
seed paths drive '\x07\x00\x00\x01\x00\x02\x40C:\\a\\..\\b/file.tar.gz'
seed paths spaces '\x05\x00\x01/\x00\x00\x00 lead//a:b\\c/.bashrc'
seed paths pieces '\x06\x00\x00\x02\x00\x03\x20\x80/a/b/c/../../d.e/f.'

# settings: case flag, separator set and key (each after a two-byte length), the stream's
# kind, page size and piece count (with cuts), then the settings text.
seed settings lines '\x00\x00\x03:,=\x00\x04Name\x00\x00\x00x=1\n\n  name =  Alice \nname, Bob\n'
seed settings bom '\x01\x00\x01:\x00\x06MY KEY\x02\x00\x02\x80\xef\xbb\xbfmy key: v\r\na=b\n'
seed settings list '\x00\x00\x03a,b\x00\x01b\x01\x00\x00a, b\n,b\n\x00b=\t1\n'

# encoding: two 16-bit codes to convert, the stream's kind, page size and piece count (with
# cuts), then GBK and UTF-8 text.
seed encoding gbk '\x80\x00\xb0\xa1\x00\x00\x00\xb0\xa1\x80\x0a\xff\x81a\xd6\xd0\xfe'
seed encoding utf8 '\x20\xac\x4e\x2d\x02\x00\x02\x55\xaa\xe4\xb8\xad\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac\xbf'

# closure: operations, each an operation byte, a slot index (two bytes, 2 for slot 0), a
# value (five bytes) and its own arguments.
seed closure slots '\x01\x00\x02\x00\x00\x00\x00\x07\x05\x00\x05\x00\x00\x00\x00\x00\x00\x05hello\x00\x05\x07\x00\x06\x00\x00\x00\x00\x41\x00\x0a\x08\x00\x07\x00\x00\x00\x00\x00\x00\x04\x00\x00\x06\x00\x08\x12\x34\x56\x78\x9a\x0a\x00\x02\x00\x00\x00\x00\x03\x0b\x00\x02\x00\x00\x00\x00\x00'
