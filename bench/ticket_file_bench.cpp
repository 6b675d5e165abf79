// Ticket files through a stand-alone file ticket's table, as a host uses it:
//   load: a new ticket on the file and one read, which reads the whole file
//         into the store; against pugixml's load_file of the same file (the
//         parse alone, without taking any value out);
//   save: a changed ticket saved (the store walked, the text built, written
//         to "<file>.tmp" and renamed over the file); against one write(2)
//         of the same bytes to a file of its own (open, write, close).
// Tickets and documents are freed after each timed call, outside the time.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/ticket_file_values.h"
#include "tests/support/temp_folder.h"
#include "ticket/ticket_factory.h"

namespace {

STICKET_INTERFACE* Open(const std::string& path) {
  STICKET_INTERFACE* t = SticketFactory()->pfnCreate(path.c_str());
  if (!t) {
    std::fprintf(stderr, "cannot make a file ticket on %s\n", path.c_str());
    std::exit(1);
  }
  return t;
}

void Release(STICKET_INTERFACE*& t) { SticketFactory()->pfnRelease(&t); }

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::exit(1);
}

void Fill(STICKET_INTERFACE* t, const std::vector<bench::FileValue>& values) {
  for (const bench::FileValue& v : values) {
    TICKET_BINSTR binary;
    int32_t i32;
    Check(t->pfnSetParameter(t->context, v.key.c_str(), static_cast<TICKET_VTYPE>(v.type),
                             v.SetArgument(binary, i32), v.index),
          "set a value");
  }
}

std::string ReadAll(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Check(f != nullptr, "open the saved file");
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

void WriteOnce(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Check(fd >= 0, "open the baseline file");
  Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "write the baseline file");
  ::close(fd);
}

void Measure(size_t count, int rounds, int repeats) {
  testsupport::TempFolder folder("ticket-file-bench");
  const std::string path = folder.File("ticket.xml");
  const std::string plain = folder.File("plain.xml");
  const std::vector<bench::FileValue> values = bench::MakeFileValues(count);
  const char* probe = values.front().key.c_str();

  STICKET_INTERFACE* source = Open(path);
  Fill(source, values);
  Check(source->pfnOperation(source->context, STICKET_OP_SAVE, nullptr), "save");
  const std::string bytes = ReadAll(path);

  // Save: one changed value, then the whole file again.
  const int32_t copies = 2;
  const double save = bench::MedianRatio(
      rounds,
      [&] {
        for (int r = 0; r < repeats; ++r) {
          source->pfnSetParameter(source->context, "Job/Part00000/Copies", TICKET_VT_INT, &copies,
                                  TICKET_INDEX_SINGLE);
          Check(source->pfnOperation(source->context, STICKET_OP_SAVE, nullptr), "save");
        }
      },
      [&] {
        for (int r = 0; r < repeats; ++r) WriteOnce(plain, bytes);
      });
  Release(source);
  Check(ReadAll(plain) == bytes, "the baseline wrote the same bytes");

  std::vector<STICKET_INTERFACE*> tickets;
  std::vector<std::unique_ptr<pugi::xml_document>> documents;
  const double load = bench::MedianRatio(
      rounds,
      [&] {
        for (int r = 0; r < repeats; ++r) {
          STICKET_INTERFACE* t = Open(path);
          Check(t->pfnGetParameter(t->context, probe, TICKET_VT_NONE, nullptr, TICKET_INDEX_SINGLE),
                "load");
          tickets.push_back(t);
        }
      },
      [&] {
        for (int r = 0; r < repeats; ++r) {
          auto document = std::make_unique<pugi::xml_document>();
          Check(document->load_file(path.c_str(), pugi::parse_default & ~pugi::parse_escapes),
                "pugixml load_file");
          documents.push_back(std::move(document));
        }
      },
      [&] {
        // A host releases a ticket it has read: the next load reuses that
        // memory, as the next document reuses the last one's.
        for (STICKET_INTERFACE*& t : tickets) {
          uint32_t loaded = 0;
          Check(t->pfnOperation(t->context, STICKET_OP_GET_COUNT, &loaded), "count");
          Check(loaded == values.size(), "every value loaded");
          Release(t);
        }
        tickets.clear();
        documents.clear();
      });

  std::printf("%zu values, %zu bytes\n", values.size(), bytes.size());
  const std::string size = count >= 1000 ? std::to_string(count / 1000) + "k" : "";
  const double target = count >= 100000 ? 3.0 : 0;
  bench::PrintRatio("ticket file load " + size + " values / pugixml load_file", load, target);
  bench::PrintRatio("ticket file save " + size + " values / one write(2)", save, target);
}

}  // namespace

int main() {
  Measure(1000, 31, 20);
  Measure(10000, 31, 3);
  Measure(100000, 25, 1);
  return 0;
}
