// Random slot operations on a CClosure against a model of its sixteen typed slots: every
// setter, block (also filled from a slot's own old block), release, Run and Copy, with
// indexes a little outside the range. After each step every slot must read back as the
// model says through the getter of its type, and every other getter must refuse it.
#include "fuzz_support.h"

namespace {

struct Slot {
  int type = PARAM_TYPE_NONE;
  int64_t value = 0;   // ints, bits of doubles and floats, pointers
  std::string bytes;   // strings and blocks
  int n = 0;           // weak-pointer integer
};

struct Model {
  Slot slots[CLOSURE_MAX_PARAMS];
};

void *AsPtr(int64_t v) { return reinterpret_cast<void *>(static_cast<uintptr_t>(v)); }

int RunResult(CClosure *c) { return c->GetParamInt(0) ^ 0x5a; }

void Same(CClosure *c, const Model &m) {
  for (int i = -1; i <= CLOSURE_MAX_PARAMS; i++) {
    bool in = i >= 0 && i < CLOSURE_MAX_PARAMS;
    Slot none;
    const Slot &s = in ? m.slots[i] : none;
    FUZZ_CHECK(c->GetParamType(i) == s.type);
    FUZZ_CHECK(c->GetParamInt(i) == (s.type == PARAM_TYPE_INT ? static_cast<int>(s.value) : 0));
    FUZZ_CHECK(c->GetParamInt64(i) == (s.type == PARAM_TYPE_INT64 ? s.value : 0));
    double d = c->GetParamDouble(i);
    int64_t dbits;
    memcpy(&dbits, &d, sizeof d);
    FUZZ_CHECK(dbits == (s.type == PARAM_TYPE_DOUBLE ? s.value : 0));
    float f = c->GetParamFloat(i);
    uint32_t fbits;
    memcpy(&fbits, &f, sizeof f);
    FUZZ_CHECK(fbits == (s.type == PARAM_TYPE_FLOAT ? static_cast<uint32_t>(s.value) : 0));
    const char *str = c->GetParamString(i);
    FUZZ_CHECK((str != nullptr) == (s.type == PARAM_TYPE_STRING));
    if (str) FUZZ_CHECK(str == s.bytes);
    void *p = c->GetParamPointer(i);
    if (s.type == PARAM_TYPE_POINTER) FUZZ_CHECK(p == AsPtr(s.value));
    FUZZ_CHECK(c->GetMallocSize(i) ==
               (s.type == PARAM_TYPE_MALLOC ? static_cast<int>(s.bytes.size()) : 0));
    if (s.type == PARAM_TYPE_MALLOC)
      FUZZ_CHECK(p && memcmp(p, s.bytes.data(), s.bytes.size()) == 0);
    else if (s.type != PARAM_TYPE_POINTER)
      FUZZ_CHECK(p == nullptr);
    int n = -7;
    void *w = c->GetParamWeakPointer(i, &n);
    if (s.type == PARAM_TYPE_WEAKPTR)
      FUZZ_CHECK(w == AsPtr(s.value) && n == s.n);
    else
      FUZZ_CHECK(w == nullptr && n == -7);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  CClosure c(RunResult);
  Model m;
  for (int step = 0; step < 48 && !in.Empty(); step++) {
    int op = in.Byte() % 12;
    int i = static_cast<int>(in.Below(CLOSURE_MAX_PARAMS + 4)) - 2;
    bool ok = i >= 0 && i < CLOSURE_MAX_PARAMS;
    Slot &s = m.slots[ok ? i : 0];
    int64_t v = static_cast<int64_t>(in.Below(0x10000)) << 48 |
                static_cast<int64_t>(in.Below(0x10000)) << 16 | in.Byte();
    Slot next;
    next.value = v;
    int result = 0;
    bool expect = ok;  // refusals of their own come on top of the index check
    switch (op) {
      case 0:
        result = c.SetParamPointer(i, AsPtr(v));
        next.type = PARAM_TYPE_POINTER;
        break;
      case 1:
        result = c.SetParamInt(i, static_cast<int>(v));
        next.type = PARAM_TYPE_INT;
        next.value = static_cast<int>(v);
        break;
      case 2:
        result = c.SetParamInt64(i, v);
        next.type = PARAM_TYPE_INT64;
        break;
      case 3: {
        double d;
        memcpy(&d, &v, sizeof d);
        result = c.SetParamDouble(i, d);
        next.type = PARAM_TYPE_DOUBLE;
        break;
      }
      case 4: {
        uint32_t bits = static_cast<uint32_t>(v);
        float f;
        memcpy(&f, &bits, sizeof f);
        result = c.SetParamFloat(i, f);
        next.type = PARAM_TYPE_FLOAT;
        next.value = bits;
        break;
      }
      case 5: {  // a string cut to len bytes or to its first NUL
        std::string text = in.Bytes(24);
        int len = static_cast<int>(in.Below(30)) - 2;
        result = c.SetParamString(i, text.c_str(), len);
        next.type = PARAM_TYPE_STRING;
        next.bytes = std::string(text.c_str()).substr(0, len < 0 ? 0 : static_cast<size_t>(len));
        if (len < 0) expect = false;
        break;
      }
      case 6:
        result = c.SetParamWeakPointer(i, AsPtr(v), static_cast<int>(v >> 16));
        next.type = PARAM_TYPE_WEAKPTR;
        next.n = static_cast<int>(v >> 16);
        break;
      case 7: {  // a block, then filled through the area it returns
        int len = static_cast<int>(in.Below(40)) - 2;
        void *p = c.Malloc(i, len);
        result = p != nullptr;
        if (len <= 0) expect = false;
        if (!p) break;
        next.type = PARAM_TYPE_MALLOC;
        next.bytes = std::string(static_cast<size_t>(len), static_cast<char>(v));
        memset(p, static_cast<char>(v), static_cast<size_t>(len));
        break;
      }
      case 8: {  // a block copied from another slot's block (maybe its own), or from text
        int from = static_cast<int>(in.Below(CLOSURE_MAX_PARAMS));
        std::string text = in.Bytes(24);
        const Slot &src = m.slots[from];
        bool own = src.type == PARAM_TYPE_MALLOC;
        const void *p = own ? c.GetParamPointer(from) : text.data();
        int len = own ? static_cast<int>(src.bytes.size()) : static_cast<int>(text.size());
        std::string copied = own ? src.bytes : text;
        result = c.Malloc(i, p, len) != nullptr;
        next.type = PARAM_TYPE_MALLOC;
        next.bytes = copied;
        if (len <= 0) expect = false;
        break;
      }
      case 9:
        result = c.FreeParam(i);
        break;
      case 10: {  // Run puts the code into slot 0 as an int
        int code = static_cast<int>(v);
        FUZZ_CHECK(c.Run(code) == (code ^ 0x5a));
        m.slots[0] = Slot();
        m.slots[0].type = PARAM_TYPE_INT;
        m.slots[0].value = code;
        continue;
      }
      default: {  // deep copies, which must outlive the original
        CClosure copy;
        FUZZ_CHECK(copy.Copy(&c) == 1);
        CClosure params;
        params.SetParamInt(CLOSURE_MAX_PARAMS - 1, 3);
        Model with_int = m;
        if (m.slots[CLOSURE_MAX_PARAMS - 1].type == PARAM_TYPE_NONE) {
          with_int.slots[CLOSURE_MAX_PARAMS - 1].type = PARAM_TYPE_INT;
          with_int.slots[CLOSURE_MAX_PARAMS - 1].value = 3;
        }
        FUZZ_CHECK(params.CopyParams(&c) == 1);
        c.Destroy();
        c.SetFunc(RunResult);
        Same(&copy, m);
        Same(&params, with_int);
        FUZZ_CHECK(c.Copy(&copy) == 1);
        continue;
      }
    }
    FUZZ_CHECK(result == expect);
    if (expect) s = next;
    Same(&c, m);
  }
  Same(&c, m);
  return 0;
}
