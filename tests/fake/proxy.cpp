// The CONNECT proxy of the tests: a listener on 127.0.0.1, one thread per connection that reads
// the request head, checks the credentials, connects to 127.0.0.1 at the asked port and then
// copies bytes both ways until either side closes. select() with a short timeout everywhere,
// so the destructor's stop flag ends every thread soon.
#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "tests/fake/fake.h"

// httplib.h brings the sockets of the platform (winsock2.h before windows.h on Windows).
#include <httplib.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fake {
namespace {

// Connections beyond this many are closed unanswered: a test never needs more.
constexpr int kMaxConnections = 400;
// A request head longer than this is refused.
constexpr size_t kMaxHead = 8192;

// Winsock sockets are handles of their own kind, not file descriptors, so each platform needs its
// own call to release one.
void closeSock(socket_t s) {
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
}

// send() may take fewer bytes than it was given, so the loop moves on by what was taken until
// nothing is left. False means the connection failed, perhaps with part of the data already sent.
bool sendAll(socket_t s, const char* data, size_t size) {
  while (size > 0) {
#ifdef _WIN32
    int n = send(s, data, static_cast<int>(size), 0);
#else
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE would
    // end the whole test process.
    ssize_t n = send(s, data, size, MSG_NOSIGNAL);
#endif
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits up to 100 ms for one of the sockets to be readable; the readable ones are set in ready.
bool waitReadable(const std::vector<socket_t>& socks, std::vector<bool>& ready) {
  fd_set set;
  FD_ZERO(&set);
  socket_t top = 0;
  for (socket_t s : socks) {
    FD_SET(s, &set);
    if (s > top) top = s;
  }
  // Both the set and the timeout are built anew on each call, because select() overwrites the set
  // and may change the timeout.
  timeval tv{0, 100000};
  int n = select(static_cast<int>(top + 1), &set, nullptr, nullptr, &tv);
  ready.assign(socks.size(), false);
  // After a timeout or an error n is not positive, the loop is skipped and every entry of ready
  // stays false, so no stale set is read.
  for (size_t i = 0; n > 0 && i < socks.size(); ++i) ready[i] = FD_ISSET(socks[i], &set) != 0;
  return n > 0;
}

// Connects to the loopback address and hands the socket to the caller, who must close it. On
// failure it returns INVALID_SOCKET and leaves localPort as it was.
socket_t connectTo(int port, int& localPort) {
  socket_t s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    closeSock(s);
    return INVALID_SOCKET;
  }
  // connect() made the system choose a local port; getsockname() reads it back. The target server
  // sees this number as its client's port.
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  getsockname(s, reinterpret_cast<sockaddr*>(&mine), &len);
  localPort = ntohs(mine.sin_port);
  return s;
}

std::string base64(const std::string& text) {
  // Room for 4 characters per started group of 3 bytes, plus the NUL that EVP_EncodeBlock appends.
  // For 5 bytes that is 4 * (7 / 3) + 1 = 9; the call returns 8 and the resize drops the NUL.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// The cast to unsigned char matters because tolower() is undefined for negative values. The length
// is unchanged, so headerOf can use positions found in the lowered copy on the original head.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of a header in a request head, "" when absent.
std::string headerOf(const std::string& head, const std::string& name) {
  const std::string low = lower(head);
  // The leading line break ties the match to the start of a header line, so the end of a longer
  // header name does not match.
  size_t at = low.find("\r\n" + lower(name) + ":");
  if (at == std::string::npos) return "";
  // Skips the line break (2), the name and the colon (1): a match at 10 for a name of 4 characters
  // gives 17. The value is cut from the original head, since Base64 is case-sensitive.
  size_t start = at + 3 + name.size();
  size_t end = head.find("\r\n", start);
  std::string value = head.substr(start, end - start);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

}  // namespace

// State shared by the acceptor, the workers and the test's own thread. The expected header, the
// answer and the listener are set before the acceptor starts and are not changed while threads
// run, so they are read without the lock.
struct ConnectProxy::Impl {
  std::string expectedAuth;  // the whole Proxy-Authorization value, or "" for none
  ConnectProxy::Answer answer = ConnectProxy::Answer::tunnel;
  socket_t listener = INVALID_SOCKET;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;  // guards what follows
  // Finished threads stay here until the destructor joins them, so the limit counts connections
  // accepted over the proxy's life, not those open at once.
  std::vector<std::thread> workers;
  std::vector<Tunnel> tunnels;
  std::vector<std::string> lines;

  void acceptLoop() {
    std::vector<bool> ready;
    while (!stopping) {
      // accept() would block with no regard to the stop flag, so it is called only once a
      // connection is waiting.
      if (!waitReadable({listener}, ready)) continue;
      socket_t client = accept(listener, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      std::lock_guard<std::mutex> lock(mutex);
      if (workers.size() >= static_cast<size_t>(kMaxConnections)) {
        closeSock(client);
        continue;
      }
      // The worker closes the client after serve() returns, so none of the early returns in
      // serve() has to.
      workers.emplace_back([this, client] {
        serve(client);
        closeSock(client);
      });
    }
  }

  // Reads the request head; "" when it did not come whole.
  std::string readHead(socket_t client) {
    std::string head;
    std::vector<bool> ready;
    // One deadline for the whole head: a client that trickles bytes makes every wait succeed but
    // is still dropped after ten seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (!stopping && head.size() < kMaxHead && std::chrono::steady_clock::now() < deadline) {
      if (!waitReadable({client}, ready)) continue;
      if (recv(client, &c, 1, 0) != 1) return "";  // a byte at a time: nothing past the head is taken
      head += c;
      if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
    }
    return "";
  }

  // The order of the checks decides what a client sees: method and target first (405), then
  // credentials (407), then the configured answer, then the connection (502). The request line is
  // recorded before all of them, so refused requests are listed too.
  void serve(socket_t client) {
    const std::string head = readHead(client);
    if (head.empty()) return;
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
    }
    // In "CONNECT host:443 HTTP/1.1" the spaces are at 7 and 16, which gives the 8 characters
    // "host:443". With one space or none both searches agree, the target is empty and the answer
    // is 405.
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    const std::string target = sp1 < sp2 ? line.substr(sp1 + 1, sp2 - sp1 - 1) : "";
    const size_t colon = target.rfind(':');
    if (line.rfind("CONNECT ", 0) != 0 || colon == std::string::npos) {
      static const char bad[] = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      sendAll(client, bad, sizeof bad - 1);
      return;
    }
    // A missing header reads as "", which cannot equal the non-empty expected value, so it is
    // refused like a wrong one.
    if (!expectedAuth.empty() && headerOf(head, "Proxy-Authorization") != expectedAuth) {
      static const char auth[] =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"fake\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n";
      sendAll(client, auth, sizeof auth - 1);
      return;
    }
    if (answer == ConnectProxy::Answer::closeAtOnce) return;
    if (answer == ConnectProxy::Answer::redirect) {
      static const char moved[] =
          "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n";
      sendAll(client, moved, sizeof moved - 1);
      return;
    }
    if (answer == ConnectProxy::Answer::refuse) {
      static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      sendAll(client, busy, sizeof busy - 1);
      return;
    }
    int localPort = 0;
    // atoi() gives 0 when no digits follow the colon; the range check on the next line turns that,
    // like 65536, into a 502.
    const int port = std::atoi(target.c_str() + colon + 1);
    socket_t remote = port > 0 && port < 65536 ? connectTo(port, localPort) : INVALID_SOCKET;
    if (remote == INVALID_SOCKET) {
      static const char gone[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      sendAll(client, gone, sizeof gone - 1);
      return;
    }
    {
      // Recorded before the 200 is sent, so a client that has seen the 200 can rely on tunnels()
      // listing its connection.
      std::lock_guard<std::mutex> lock(mutex);
      tunnels.push_back({target, localPort});
    }
    static const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (sendAll(client, ok, sizeof ok - 1)) relay(client, remote);
    closeSock(remote);
  }

  // Copies bytes both ways until either side closes or the proxy stops.
  void relay(socket_t a, socket_t b) {
    std::vector<bool> ready;
    char buffer[16384];
    while (!stopping) {
      if (!waitReadable({a, b}, ready)) continue;
      for (int i = 0; i < 2; ++i) {
        if (!ready[i]) continue;
        socket_t from = i == 0 ? a : b, to = i == 0 ? b : a;
        int n = static_cast<int>(recv(from, buffer, sizeof buffer, 0));
        // 0 means the peer closed and a negative value an error. Either ends both directions at
        // once; there is no half-closed state.
        if (n <= 0 || !sendAll(to, buffer, static_cast<size_t>(n))) return;
      }
    }
  }
};

ConnectProxy::ConnectProxy(std::string credentials, Answer answer) : impl_(std::make_unique<Impl>()) {
  impl_->answer = answer;
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  if (!credentials.empty()) impl_->expectedAuth = "Basic " + base64(credentials);
  socket_t s = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one; getsockname() below writes it back into
  // addr, where port_ is read from.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 64) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // A constructor that throws does not run its class's destructor, so the socket has to be
    // closed here.
    if (s != INVALID_SOCKET) closeSock(s);
    throw std::runtime_error("fake proxy: listen");
  }
  impl_->listener = s;
  port_ = ntohs(addr.sin_port);
  impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

// The order matters: once the acceptor has ended, nobody uses the listener or adds workers, so the
// listener can be closed and the list of workers is final.
ConnectProxy::~ConnectProxy() {
  impl_->stopping = true;
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  closeSock(impl_->listener);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The threads are joined outside the lock, because a worker may still need the mutex to record
    // its line or tunnel; joining under it could deadlock.
    workers.swap(impl_->workers);
  }
  for (std::thread& t : workers) t.join();
#ifdef _WIN32
  WSACleanup();
#endif
}

std::vector<ConnectProxy::Tunnel> ConnectProxy::tunnels() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->tunnels;
}

std::vector<std::string> ConnectProxy::requestLines() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->lines;
}

}  // namespace fake
