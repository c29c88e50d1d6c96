#include "service/UpdateCheck.h"

#include <optional>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

bool checkForUpdates(int ctx, std::wstring* version, std::wstring* notes) {
  (void)ctx;
  try {
    BufferDataOutput out;
    writeRequestStart(out, "UpdateRequest");
    writeDefaultRequestHeader(out, getClientWord(), 2);
    ServiceReply reply = sendRequest(out.bytes());
    if (!reply) return false;
    BufferDataInput in("UpdateRequest", *reply);
    bool error = false;
    std::optional<std::wstring> className = readMessageName(in, &error);
    if (!className) return false;
    if (!isMessage(*className, "UpdateResponse")) {
      handleOtherReply(*className, in, &error);
      return false;
    }
    const int replyVersion = in.readByte(&error);
    if (error) return false;
    if (replyVersion != 1) throw Exception("unsupported version");
    if (std::optional<std::wstring> newest = readNullableUTF(in, &error); newest && version)
      *version = std::move(*newest);
    const int n = in.readInt(&error);
    // Each note takes at least 14 bytes: a damaged count ends with the stream.
    for (int i = 0; i < n && !error; ++i) {
      in.readInt(&error);
      in.readLong(&error);
      std::optional<std::wstring> note = readNullableUTF(in, &error);
      if (error) break;
      if (!notes) continue;
      if (i > 0) *notes += L"\n\n";
      if (note) *notes += *note;
    }
    return n >= 1;
  } catch (...) {
    if (verboseLogging) logMessage(0, "Exception in checkForUpdates");
    return false;
  }
}

}  // namespace Corvanta
