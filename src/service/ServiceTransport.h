#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

class Socket;

// The service host when nothing else is set (where trivenna-service listens).
inline constexpr const char* kDefaultServiceHost = "localhost";
inline constexpr int kDefaultServicePort = 10001;
// Replies larger than this fail the exchange instead of being allocated.
inline constexpr uint32_t kMaxReplyLength = 64u * 1024 * 1024;
// No HTTP response of the service or the catalogue comes near this: a
// base64 reply of the largest length and room for headers.
inline constexpr size_t kMaxHttpResponseLength = kMaxReplyLength / 3 * 4 + (1u << 20);

// Write requests and replies to "connection.txt" in the current folder. Off;
// no option turns it on. Key bytes, key text and proxy credentials are
// always removed from what is logged.
extern std::atomic<bool> connectionLogging;

// Receive and send time-out of every socket the transport makes, and the
// deadline of each whole reply (milliseconds; 30 s). Tests shorten it, as they may the connect time-out
// (defaultConnectTimeoutMs in Socket.h).
extern std::atomic<int> serviceSocketTimeoutMs;
// The service's web port, which the one fallback tunnels to (80). Tests
// point it at an unprivileged port.
extern std::atomic<int> serviceWebPort;
// Seconds since 1970 for the redial rule; null restores time().
using TransportClock = std::time_t (*)();
void setTransportClock(TransportClock clock);

using ServiceReply = std::optional<std::vector<unsigned char>>;

// Sends one request message and answers the reply message (possibly empty),
// or nothing on any failure. One request is in flight at a time; a failed
// direct exchange switches to the proxy tunnel once per run.
ServiceReply sendRequest(const unsigned char* bytes, size_t length);
inline ServiceReply sendRequest(const std::vector<unsigned char>& bytes) {
  return sendRequest(bytes.data(), bytes.size());
}
// One attempt in the current mode.
ServiceReply sendData(const unsigned char* bytes, size_t length);

// The persistent direct connection, dialled when needed (not within 300 s of
// a failed dial unless forced); null in proxy mode or when it cannot connect.
Socket* openServiceConnection(bool force);
// Sends the queued feedback, then drops the direct connection; the next
// request dials at once.
void closeServiceConnection();

// "host" or "host:port".
void setServiceHost(const char* host);
// Null host: proxy mode off.
void setProxy(const wchar_t* host, int port);
// Null user: no proxy authorisation.
void setProxyAuth(const wchar_t* user, const wchar_t* password);
void disableProxyFallback();

// Read-only views of the transport state.
std::string serviceHost();
int servicePort();
bool proxyModeOn();
std::optional<std::wstring> proxyHost();
int proxyPort();
bool proxyFallbackEnabled();

// Back to the start-up state (default host, no proxy, fallback on, last dial
// 0); drops the connection without sending feedback. For tests.
void resetServiceTransport();

// HTTP/1.0 exchange: text is the request target, " HTTP/1.0" and header lines
// (each ending in CR LF). Goes through the real proxy in proxy mode. The body
// of the reply when it has at least one byte; *status gets the status code
// (500 when there is none). timeoutMs is the deadline of the whole reply; 0
// means serviceSocketTimeoutMs (30 s).
std::optional<std::string> httpRequest(const char* method, const char* host, int port,
                                       std::string_view text, std::string_view body, int* status,
                                       int timeoutMs);
// Status code (500 without an "HTTP/1." status line) and body of a response.
std::string parseHttpResponse(std::string_view text, int* status);
bool httpGet(const wchar_t* url, std::vector<unsigned char>& bytes);
bool httpGetString(const wchar_t* url, std::string& text);
// Sends the text as it is and answers the body of the response; empty on any
// failure.
std::string httpExchange(const char* host, int port, std::string_view request);
int parseStatusLine(std::string_view line);
std::string cutHeaders(std::string_view text);

// Appends the text and a newline to "connection.txt", with the key text and
// any Proxy-Authorization line removed.
void logConnection(std::string_view text);
// The request bytes with every copy of the service key zeroed.
std::vector<unsigned char> scrubServiceKey(const unsigned char* bytes, size_t length);
// The text with the key's hex text zeroed and Proxy-Authorization lines cut.
std::string scrubConnectionText(std::string_view text);

}  // namespace Corvanta
