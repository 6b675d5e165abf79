// SOAP requests written byte by byte, as a peer that does not use gSOAP
// sends them: for tests that need exactly these bytes on the wire (broken,
// chunked, declaring more than they send) and for the fuzzers' seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// The SOAP 1.1 envelope around `body`, the service namespace bound to
// `prefix`.
std::string SoapEnvelope(const std::string& body, const std::string& prefix = "q");

// The head of an HTTP POST to 127.0.0.1 whose body is `length` bytes of
// `contentType`, up to and with the empty line; `headers` ("Name: value\r\n"
// each) come after the length.
std::string PostHead(const std::string& contentType, uint64_t length,
                     const std::string& headers = "");

// An HTTP POST of `envelope` as UTF-8 XML (see PostHead).
std::string XmlPost(const std::string& envelope, const std::string& headers = "");

// A plain request: the envelope around `body` (prefix q), posted.
std::string PlainRequest(const std::string& body);

// A DIME record's header flags (with the version) and type formats.
inline constexpr uint8_t kDimeVersion = 0x08, kDimeBegin = 0x04, kDimeEnd = 0x02, kDimeChunk = 0x01;
inline constexpr uint8_t kDimeMediaType = 0x10, kDimeAbsoluteUri = 0x20;

// A DIME record's header and its options, id and type fields, each padded
// to four bytes; `length` is the data length it declares. The data (padded
// with DimePad) follows.
std::string DimeRecordHead(uint8_t flags, uint8_t format, const std::string& options,
                           const std::string& id, const std::string& type, uint32_t length);
// Zeros after a field of `length` bytes, up to a multiple of four.
void DimePad(std::string& out, size_t length);
// A DIME options field of one option: type and length big-endian, then the
// text.
std::string DimeOption(int type, const std::string& text);

}  // namespace testsupport
