// Writes values as one STICKET_1 stream and prints it in hex, the form in
// which the test job server takes a byte block, so that a script can have
// the server push them (scripts/demo):
//
//   stream_hex KEY TYPE VALUE [KEY TYPE VALUE ...]
//
// TYPE is string, int or double; each value is a single value of its key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ticket/sticket_binstream.h"

namespace {

bool Put(STICKET_BINSTREAM_WRITER& writer, const char* key, const char* type, const char* value) {
  char* end = nullptr;
  if (std::strcmp(type, "string") == 0)
    return writer.Put(key, TICKET_VT_STRING, value, TICKET_INDEX_SINGLE);
  if (std::strcmp(type, "int") == 0) {
    const long number = std::strtol(value, &end, 10);
    const auto narrow = static_cast<int32_t>(number);
    return *value && !*end && narrow == number &&
           writer.Put(key, TICKET_VT_INT, &narrow, TICKET_INDEX_SINGLE);
  }
  if (std::strcmp(type, "double") == 0) {
    const double number = std::strtod(value, &end);
    return *value && !*end && writer.Put(key, TICKET_VT_DOUBLE, &number, TICKET_INDEX_SINGLE);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: %s KEY string|int|double VALUE [KEY TYPE VALUE ...]\n", argv[0]);
    return 2;
  }
  STICKET_BINSTREAM_WRITER writer;
  for (int i = 1; i < argc; i += 3)
    if (!Put(writer, argv[i], argv[i + 1], argv[i + 2])) {
      std::fprintf(stderr, "%s: cannot write %s as %s %s\n", argv[0], argv[i], argv[i + 1],
                   argv[i + 2]);
      return 2;
    }
  for (const char c : writer.buffer()) std::printf("%02x", static_cast<unsigned char>(c));
  std::printf("\n");
  return 0;
}
