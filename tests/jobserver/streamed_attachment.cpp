#include "tests/jobserver/streamed_attachment.h"

#include <algorithm>
#include <cstring>

namespace js {

namespace {

// A handful per request at most: plain lists are enough.
thread_local std::vector<std::unique_ptr<StreamedAttachment>> tls_attachments;
thread_local std::vector<std::unique_ptr<OutgoingFile>> tls_outgoing;

template <class T>
T* Find(const std::vector<std::unique_ptr<T>>& list, const void* handle) {
  if (!handle) return nullptr;
  auto it =
      std::find_if(list.begin(), list.end(), [handle](const auto& a) { return a.get() == handle; });
  return it == list.end() ? nullptr : it->get();
}

}  // namespace

StreamedAttachment* AddStreamed(bool discard) {
  tls_attachments.push_back(std::make_unique<StreamedAttachment>());
  tls_attachments.back()->discarded = discard;
  return tls_attachments.back().get();
}

StreamedAttachment* FindStreamed(const void* handle) { return Find(tls_attachments, handle); }

void ForgetStreamed() { tls_attachments.clear(); }

size_t SizeOf(const KeptBytes& file) {
  size_t size = 0;
  for (const auto& piece : file) size += piece->size();
  return size;
}

size_t OutgoingFile::Read(char* buffer, size_t length) {
  size_t done = 0;
  while (done < length && piece < pieces.size()) {
    const std::string& bytes = *pieces[piece];
    const size_t n = std::min(length - done, bytes.size() - at);
    std::memcpy(buffer + done, bytes.data() + at, n);
    done += n;
    at += n;
    if (at == bytes.size()) {
      ++piece;
      at = 0;
    }
  }
  return done;
}

OutgoingFile* AddOutgoing(KeptBytes pieces) {
  tls_outgoing.push_back(std::make_unique<OutgoingFile>());
  tls_outgoing.back()->pieces = std::move(pieces);
  return tls_outgoing.back().get();
}

OutgoingFile* FindOutgoing(const void* handle) { return Find(tls_outgoing, handle); }

void ForgetOutgoing() { tls_outgoing.clear(); }

}  // namespace js
