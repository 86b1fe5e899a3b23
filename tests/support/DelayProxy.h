#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shouju::test {

// A TCP relay on 127.0.0.1 between a program and a server that holds every
// piece of data half the round trip in each direction, as an office network
// with that round trip would, and counts the round trips: each time the client
// speaks again after the server answered (pipelined statements count once).
class DelayProxy
{
public:
    DelayProxy(int upstreamPort, int roundTripMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // 0 when the relay could not listen.
    int port() const { return m_port; }
    void setRoundTripMs(int ms) { m_roundTripMs = ms; }
    long long roundTrips() const { return m_roundTrips; }
    // A frozen relay holds everything it receives, in both directions, as a
    // desk whose network dropped without a word: no data, no reset.
    void setFrozen(bool frozen) { m_frozen = frozen; }
    void resetRoundTrips() { m_roundTrips = 0; }
    // The next client message holding marker (e.g. "COMMIT") reaches the
    // server, whose answer is then dropped and the link cut: a save
    // committed whose reply was lost.
    void dropReplyAfter(const std::string& marker);

private:
    struct Link;
    void acceptLoop();
    void pump(Link& link, int from, int to, bool clientToServer);

    int m_upstreamPort;
    std::atomic<int> m_roundTripMs;
    std::atomic<long long> m_roundTrips{0};
    std::atomic<bool> m_serverSpokeLast{true};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_frozen{false};
    std::mutex m_markerMutex;
    std::string m_dropMarker; // armed while not empty
    std::atomic<bool> m_dropping{false};
    int m_listener = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_linksMutex;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace shouju::test
