// A local container over a folder that holds one fuzzed ticket file,
// JOB_0001.xml, beside a fixed system ticket that switches folder variables
// on (so string values that name one are expanded as the file loads). The
// container opens the folder, reads a few keys of the ticket in every type,
// walks it and the container, changes a value and saves, and is released.
// A file that does not parse must then be found whole beside the new one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_xml_reader.h"
#include "ticketlink/ticket_tables.h"

namespace {

constexpr const char* kSystemTicket =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<ticket>\r\n"
    "\t<System>\r\n"
    "\t\t<Folders>\r\n"
    "\t\t\t<Job type=\"string\">/srv/jobs</Job>\r\n"
    "\t\t\t<Preview type=\"string\">/srv/preview/</Preview>\r\n"
    "\t\t</Folders>\r\n"
    "\t\t<UseFolderVariables type=\"int\">3</UseFolderVariables>\r\n"
    "\t</System>\r\n"
    "</ticket>\r\n";

// The keys read, each in every type.
constexpr const char* kKeys[] = {"Job/Copies",     "Job/Name", "Job/Inks",
                                 "Job/Paths/Temp", "A",        "Job"};

std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, got);
  std::fclose(f);
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void ReadKeys(MTICKET_INTERFACE* c) {
  for (const char* key : kKeys) {
    for (uint32_t index : {TICKET_INDEX_SINGLE, 0u, 1u}) {
      uint64_t words[4] = {};  // room for every type's output
      for (TICKET_VTYPE type = 0; type <= TICKET_VT_UINT64; ++type)
        c->pfnGetParameter(c->context, 1, 1, key, type, words, index);
      c->pfnGetParameter(c->context, 1, 1, key, TICKET_VT_STRING, nullptr, index);
    }
  }
  int32_t copies = 0;
  const char* name = nullptr;
  TICKET_BINSTR bin{};
  TICKET_MULTIPAR records[] = {{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {"Job/Name", TICKET_VT_STRING, &name, 0, 0},
                               {"Job/Inks", TICKET_VT_BINSTR, &bin, 1, 0},
                               {nullptr, 0, nullptr, 0, 0}};
  c->pfnGetMultiParameter(c->context, 1, 1, records);
}

TICKET_BOOL CountTicket(void* context, int32_t, int32_t, STICKET_INTERFACE* ticket) {
  FUZZ_CHECK(ticket != nullptr, "a walk reports no ticket table");
  ++*static_cast<int*>(context);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = fuzz::TempFolder();
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    std::filesystem::remove_all(entry.path());
  WriteFile(folder / "SYS_0000.xml", kSystemTicket, std::strlen(kSystemTicket));
  WriteFile(folder / "JOB_0001.xml", data, size);
  const bool unparsable = TICKET_ReadXmlFile((folder / "JOB_0001.xml").string(), nullptr,
                                             nullptr) == TicketFileRead::kUnparsable;

  const MTICKET_FACTORY* factory = MticketFactory();
  const std::string name = folder.string() + "/";
  MTICKET_INTERFACE* c = factory->pfnCreateLocal(name.c_str(), "SYS,JOB");
  FUZZ_CHECK(c != nullptr, "no container");
  ReadKeys(c);
  std::vector<fuzz::Value> values;
  c->pfnWalkParameter(c->context, 1, 1, fuzz::CollectWalk, &values, "", 8000);
  c->pfnWalkParameter(c->context, 1, 1, fuzz::CollectWalk, &values, "", 1);
  int tickets = 0;
  c->pfnWalkTickets(c->context, CountTicket, &tickets, TICKET_ALL);

  const char* path = "$(JOB)/0001/in.pdf";
  c->pfnSetParameter(c->context, 1, 1, "Job/Saved", TICKET_VT_STRING, path, TICKET_INDEX_APPEND);
  c->pfnOperation(c->context, 1, 1, STICKET_OP_SAVE, nullptr);
  std::vector<fuzz::Value> saved;
  c->pfnWalkParameter(c->context, 1, 1, fuzz::CollectWalk, &saved, "", 8000);
  factory->pfnRelease(&c);
  FUZZ_CHECK(c == nullptr, "the release leaves the table");
  const std::filesystem::path aside = folder / "JOB_0001.xml.unreadable";
  FUZZ_CHECK(std::filesystem::exists(aside) == unparsable,
             "an unparsable file, and only such a file, is moved aside");
  if (unparsable)
    FUZZ_CHECK(ReadFile(aside) == std::string(reinterpret_cast<const char*>(data), size),
               "the file moved aside keeps every byte");
  return 0;
}
