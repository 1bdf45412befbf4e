/*
 * Wraps one IPv4 UDP descriptor, held in fd_, where -1 means closed. A successful bind is what
 * makes sending, receiving and the broadcast option usable; before it, or after close, they return
 * false without a system call. Destruction and move assignment both release the descriptor through
 * close. Listing the local addresses needs no socket.
 */
#include "platform/net/datagram_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

DatagramSocket::~DatagramSocket() {
  close();
}

// Leaving -1 behind keeps the moved-from object's destructor from closing the descriptor now owned
// here.
DatagramSocket::DatagramSocket(DatagramSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DatagramSocket& DatagramSocket::operator=(DatagramSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool DatagramSocket::bind(uint16_t port) {
  // The old socket goes first, so a failed bind leaves the object closed even if it was open
  // before.
  close();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  // Stored only once bound, so an open object always has a bound socket.
  fd_ = fd;
  return true;
}

void DatagramSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint16_t DatagramSocket::port() const {
  if (fd_ < 0) return 0;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

bool DatagramSocket::set_broadcast(bool on) {
  const int value = on ? 1 : 0;
  return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool DatagramSocket::send_to(const std::string& address, uint16_t port, std::span<const uint8_t> bytes) {
  if (fd_ < 0 || address.find('\0') != std::string::npos) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return false;
  ssize_t sent;
  do {
    sent =
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (sent < 0 && errno == EINTR);
  return sent == ssize_t(bytes.size());
}

bool DatagramSocket::receive(Datagram& out) {
  if (fd_ < 0) return false;
  out.bytes.resize(MAX_DATAGRAM);
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ssize_t got;
  do {
    // MSG_TRUNC: the result is the datagram's real length even when it did not fit.
    got = ::recvfrom(fd_, out.bytes.data(), MAX_DATAGRAM, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                     &from_len);
  } while (got < 0 && errno == EINTR);
  // An empty queue ends here too (EAGAIN), while a result of 0 is a real, empty datagram and
  // succeeds.
  if (got < 0) {
    out.bytes.clear();
    return false;
  }
  // With 3000 bytes sent, got is 3000: truncated becomes true and 2048 bytes are kept.
  out.truncated = size_t(got) > MAX_DATAGRAM;
  out.bytes.resize(std::min(size_t(got), MAX_DATAGRAM));
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  out.address = text;
  out.port = ntohs(from.sin_port);
  return true;
}

std::vector<std::string> DatagramSocket::local_ipv4_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  ::freeifaddrs(list);
  return out;
}
