/*
 * Relays TCP on loopback between a client and a server, delaying each piece of data by half the
 * round trip in each direction and counting round trips. The constructor listens on a
 * kernel-chosen port and starts the accept thread. Each accepted client is paired with a new
 * upstream connection in a Link that runs one pump thread per direction. Each pump reads on its
 * own thread and hands timestamped pieces to a delivery thread through a queue. The atomics
 * declared in the class are shared by every link: frozen, stopping, the drop marker and the
 * round-trip count. The destructor stops accepting first, then cuts and joins every link.
 */
#include "support/DelayProxy.h"

#include <string_view>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace shouju::test {

using Clock = std::chrono::steady_clock;

// Owns one client socket, its upstream socket and their two pump threads; kept behind unique_ptr
// so the address the pump lambdas capture stays fixed while the vector grows.
struct DelayProxy::Link
{
    int client = -1;
    int server = -1;
    std::vector<std::thread> threads;
};

namespace {

// The zeroed address leaves port 0, so the kernel picks a free port and getsockname reads it back;
// on failure *port is left untouched, which keeps m_port at 0.
int listenOnLoopback(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Returns -1 on any failure, closing the socket it made.
int connectToLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Turns off Nagle batching so small statements go out at once and the only added latency is the
// proxy's own; a failure is ignored.
void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

DelayProxy::DelayProxy(int upstreamPort, int roundTripMs) : m_upstreamPort(upstreamPort), m_roundTripMs(roundTripMs)
{
    // If listening fails no acceptor starts, so port() reports 0 and nothing is relayed.
    m_listener = listenOnLoopback(&m_port);
    if (m_listener >= 0)
        m_acceptor = std::thread([this] { acceptLoop(); });
}

DelayProxy::~DelayProxy()
{
    // Set first so a frozen delivery loop stops waiting and the accept loop will not go round
    // again.
    m_stopping = true;
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
    }
    // Joined before taking m_linksMutex, so no new link can be added while the links are being
    // torn down.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::lock_guard lock(m_linksMutex);
    // Shutting both sockets makes blocked recv calls return and later sends fail, so every pump
    // and delivery thread ends; the descriptors are closed only after the joins, so no thread
    // touches a closed or reused descriptor.
    for (auto& link : m_links) {
        ::shutdown(link->client, SHUT_RDWR);
        ::shutdown(link->server, SHUT_RDWR);
        for (std::thread& t : link->threads)
            t.join();
        ::close(link->client);
        ::close(link->server);
    }
}

void DelayProxy::acceptLoop()
{
    while (!m_stopping) {
        // Fails once the destructor shuts the listener, which ends the loop.
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = connectToLoopback(m_upstreamPort);
        // An unreachable upstream drops only this client; the loop keeps accepting.
        if (server < 0) {
            ::close(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        // Taken before the move: the Link object itself does not move when its unique_ptr goes
        // into m_links.
        Link& l = *link;
        std::lock_guard lock(m_linksMutex);
        // Client-to-server direction, the one that counts round trips and looks for the drop
        // marker.
        l.threads.emplace_back([this, &l] { pump(l, l.client, l.server, true); });
        l.threads.emplace_back([this, &l] { pump(l, l.server, l.client, false); });
        m_links.push_back(std::move(link));
    }
}

// Reads in one thread and delivers in another, so that data read while an
// earlier piece waits out its delay is held from when it arrived, not longer.
void DelayProxy::dropReplyAfter(const std::string& marker)
{
    std::lock_guard lock(m_markerMutex);
    m_dropMarker = marker;
}

// Each piece's due time is set when it is read, so a piece read while an earlier one is still
// waiting is not delayed twice.
void DelayProxy::pump(Link&, int from, int to, bool clientToServer)
{
    struct Piece
    {
        Clock::time_point due;
        std::string bytes;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Piece> pieces;
    bool ended = false;
    std::thread deliver([&] {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex);
                // Exits only once the queue is empty, so pieces already read are still delivered
                // after the source ends.
                wake.wait(lock, [&] { return ended || !pieces.empty(); });
                if (pieces.empty())
                    break;
                piece = std::move(pieces.front());
                pieces.pop_front();
            }
            std::this_thread::sleep_until(piece.due);
            // Frozen delivery is polled every 10 ms; nothing is sent and nothing is reset until it
            // thaws or the proxy stops.
            while (m_frozen && !m_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (std::size_t done = 0; done < piece.bytes.size();) {
                // Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error return
                // instead of SIGPIPE.
                const ssize_t n = ::send(to, piece.bytes.data() + done, piece.bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) {
                    ::shutdown(from, SHUT_RDWR);
                    return;
                }
                done += std::size_t(n);
            }
        }
        ::shutdown(to, SHUT_WR);
    });
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        if (clientToServer) {
            // Counts once per exchange: it fires only on the first client piece after the server
            // spoke, so pipelined pieces count once. The starting value true makes the first
            // client message count one.
            if (m_serverSpokeLast.exchange(false))
                ++m_roundTrips;
            std::lock_guard armed(m_markerMutex);
            // The marker is looked for within a single received piece only.
            if (!m_dropMarker.empty() && std::string_view(buffer, std::size_t(n)).find(m_dropMarker) != std::string_view::npos) {
                // Cleared so the marker arms a single drop.
                m_dropMarker.clear();
                m_dropping = true;
            }
        } else {
            m_serverSpokeLast = true;
            // The first server data after the marker is consumed without being queued, and both
            // sockets of the link are cut.
            if (m_dropping.exchange(false)) {
                // The answer never arrives: the link is cut as a network that failed.
                ::shutdown(from, SHUT_RDWR);
                ::shutdown(to, SHUT_RDWR);
                break;
            }
        }
        // roundTripMs × 500 µs is half the round trip, e.g. 40 ms gives 20 ms each way; it is read
        // for each piece, so setRoundTripMs affects later pieces only.
        const auto due = Clock::now() + std::chrono::microseconds(m_roundTripMs * 500);
        std::lock_guard lock(mutex);
        pieces.push_back({due, std::string(buffer, std::size_t(n))});
        wake.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so the delivery thread cannot miss the wake-up.
        ended = true;
        wake.notify_one();
    }
    // The delivery thread uses this frame's queue, mutex and condition, so it must end before they
    // do.
    deliver.join();
}

} // namespace shouju::test
