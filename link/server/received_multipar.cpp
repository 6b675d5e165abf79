/*
 * Turns a pushed table into host text and passes it to the client container in one synchronous
 * call, answering 1 for any nonzero reply. A missing table, container or callback, or a table that
 * was not converted whole, leaves the answer 0 and the container uncalled.
 */
#include "link/server/received_multipar.h"

#include <memory>

#include "link/base/converter_pair.h"
#include "link/base/trace.h"

uint8_t ApplyReceivedMultipar(sConnectEntry& entry, int32_t type, int32_t id,
                              TICKET_PARAM_COLLECTOR& values) {
  Trace(4000, "nsquenlar__setmultipar_bs(%d %d)", type, id);
  uint8_t output = 0;
  TICKET_MULTIPAR* table = values.GetTable(false);
  const ConverterPair* pair = GetConverterPair();
  // With no process-wide pair set, the ANSI pair does the conversion.
  if (!pair) pair = &AnsiConverterPair();
  std::shared_ptr<NOTIFICATION_INTERFACE> container = entry.notificationInterface();
  if (table && container && container->pfnMSetMultiParameter) {
    ConvertedMultipar converted = PairConvertMultipar(pair, table, 1);
    if (!ConvertedWhole(table, converted.working)) {
      // A text that is not valid UTF-8 must not reach the host as "".
      Trace(0, "nsquenlar__setmultipar_bs(%d %d) conversion failed", type, id);
    } else if (converted.working) {
      output =
          container->pfnMSetMultiParameter(container->context, type, id, converted.working) ? 1 : 0;
    }
  }
  Trace(4000, "nsquenlar__setmultipar_bs(%d %d)=%d done", type, id, output);
  return output;
}
