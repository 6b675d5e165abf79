#include "tests/support/raw_request.h"

namespace testsupport {

namespace {

void Put16(std::string& out, size_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

std::string SoapEnvelope(const std::string& body, const std::string& prefix) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:" +
         prefix + "=\"http://ticket-link\"><SOAP-ENV:Body>" + body +
         "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string PostHead(const std::string& contentType, uint64_t length, const std::string& headers) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n" + headers +
         "SOAPAction: \"\"\r\n\r\n";
}

std::string XmlPost(const std::string& envelope, const std::string& headers) {
  return PostHead("text/xml; charset=utf-8", envelope.size(), headers) + envelope;
}

std::string PlainRequest(const std::string& body) { return XmlPost(SoapEnvelope(body)); }

std::string DimeRecordHead(uint8_t flags, uint8_t format, const std::string& options,
                           const std::string& id, const std::string& type, uint32_t length) {
  std::string out;
  out += static_cast<char>(kDimeVersion | flags);
  out += static_cast<char>(format);
  Put16(out, options.size());
  Put16(out, id.size());
  Put16(out, type.size());
  Put32(out, length);
  for (const std::string* field : {&options, &id, &type}) {
    out += *field;
    DimePad(out, field->size());
  }
  return out;
}

void DimePad(std::string& out, size_t length) { out.append((4 - length % 4) % 4, '\0'); }

std::string DimeOption(int type, const std::string& text) {
  std::string option;
  Put16(option, static_cast<size_t>(type));
  Put16(option, text.size());
  return option + text;
}

}  // namespace testsupport
