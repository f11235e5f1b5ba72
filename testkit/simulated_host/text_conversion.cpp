// Conversion by iconv, under the charset names the host gives its encodings.
#include "testkit/simulated_host/text_conversion.h"

#include <iconv.h>

#include <rbplugin/testkit/host.h>

namespace sim {

bool convertText(const std::string& bytes, uint32_t from, uint32_t to, std::string& out) {
  const char* fromName = charsetOf(from);
  const char* toName = charsetOf(to);
  if (!fromName || !toName) return false;
  iconv_t cd = iconv_open(toName, fromName);
  if (cd == iconv_t(-1)) return false;
  // iconv advances a non-const input pointer; the copy also lets `bytes` and `out` be the same
  // string.
  std::string in = bytes;
  // Four bytes out per byte in, plus 16: 3 bytes get 28. Running out fails the conversion.
  out.assign(in.size() * 4 + 16, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) &&
            iconv(cd, nullptr, nullptr, &outp, &outLeft) != size_t(-1);
  iconv_close(cd);
  // On failure too, `out` keeps what was written so far.
  out.resize(out.size() - outLeft);
  return ok;
}

}  // namespace sim
