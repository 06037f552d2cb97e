// The X client's parsers on any bytes: the token answer, the post and upload answers, the OAuth
// header and form texts. Each must end without a fault; what they return must hold together:
// a token answer gives both values or neither, an id comes with no error, a decoded text encodes
// back to an equal text once decoded again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "twitter/oauth.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  const TOAuthTokens tokens = ParseTokenAnswer(bytes);
  Check(tokens.Token.isEmpty() == tokens.Secret.isEmpty());
  Check(tokens.Error.isEmpty() == !tokens.Token.isEmpty());

  for (const TTweetAnswer& a : {ParseTweetAnswer(bytes), ParseMediaAnswer(bytes)}) {
    Check(a.Id.isEmpty() != a.Error.isEmpty());
    Check(a.Id.size() <= 64 && a.Error.size() <= 300);
  }

  if (const auto header = ParseOAuthHeader(bytes)) {
    const auto again = ParseOAuthHeader(OAuthHeader(*header));
    Check(again && *again == *header);
  }
  (void)ParseFormText(bytes);
  if (const auto decoded = OAuthDecode(bytes)) Check(OAuthDecode(OAuthEncode(*decoded)) == *decoded);
  return 0;
}
