#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "automation/opcua/EndpointUrl.h"
#include "automation/opcua/SecureChannel.h"

namespace tagwell::opcua {

// One TCP connection with its secure channel, driven by a network thread of
// its own: connect, HEL/ACK, OPN, token renewal at 75 % of the revised
// lifetime, sending requests in chunks, receiving and assembling responses,
// CLO. All socket I/O happens on that thread.
//
// The handlers run on the network thread and must not block; they hand
// their work on (the client posts to the owner thread). After `opened`
// reported a failure, or after `lost`, or after stop(), no handler runs
// again. Exactly one of these ends a connection that was started:
// opened(failure), lost(...), or stop()/close() by the owner.
class ClientConnection {
public:
    struct Handlers {
        // The channel is open (Good), or connecting failed (status, reason).
        std::function<void(StatusCode, const std::string&)> opened;
        // A complete response body for a request.
        std::function<void(uint32_t requestId, std::string_view body)> response;
        // A request failed in transport (too large to send, response too
        // large, aborted by the server).
        std::function<void(uint32_t requestId, StatusCode, const std::string&)> requestFailed;
        // The open connection ended: EOF, ERR, a protocol violation.
        std::function<void(StatusCode, const std::string&)> lost;
    };
    struct Settings {
        TransportLimits limits;
        uint32_t channelLifetime = 600000;             // ms, requested
        std::chrono::milliseconds connectTimeout{5000};  // TCP + HEL/ACK + OPN
    };

    ClientConnection(Settings settings, Handlers handlers);
    // Stops the thread (see stop()).
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // Starts the network thread, which connects to the URL's host and port
    // and opens the channel; `opened` tells how that went.
    void start(const EndpointUrl& url, std::string endpointUrlText);
    // Queues a request body (any thread). Requests queued before the channel
    // is open are sent once it is.
    void send(uint32_t requestId, std::string body);
    // Sends CLO with the body after what is queued, then closes the socket
    // (giving up after CloseTimeout when the server does not take the bytes);
    // no handler runs afterwards (any thread). isFinished() tells when the
    // thread is done and stop() will not wait.
    void close(std::string closeBody);
    bool isFinished() const { return m_finished; }
    static constexpr std::chrono::milliseconds CloseTimeout{1000};
    // Closes the socket at once and joins the thread; call on the owner
    // thread, never from a handler. No handler runs after it returns.
    void stop();

    // The transport limits in force once opened (read after `opened`).
    TransportLimits sendLimits() const;

private:
    struct Outgoing {
        uint32_t requestId;
        std::string body;
        bool isClose;
    };

    void run(EndpointUrl url, std::string endpointUrlText);
    bool connectSocket(const EndpointUrl& url, std::chrono::steady_clock::time_point deadline);
    void loop(const std::string& endpointUrlText, std::chrono::steady_clock::time_point deadline);
    bool flushQueue();
    void sendOpen(bool renew);
    void handleEvents(std::vector<SecureChannel::Event>& events);
    void handleOpened(const std::string& body);
    void finish(StatusCode status, const std::string& reason);
    bool writeOut();
    void wake();

    Settings m_settings;
    Handlers m_handlers;
    SecureChannel m_channel;
    std::thread m_thread;
    int m_socket = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ended{false};  // a final handler ran (or stop)
    std::atomic<bool> m_finished{false};  // the thread has returned
    std::chrono::steady_clock::time_point m_closeDeadline;
    bool m_open = false;
    bool m_closing = false;             // CLO sent: the loop ends once it is written
    std::chrono::steady_clock::time_point m_renewAt;
    uint32_t m_nextOpenRequestId = 0x80000000u;
    std::string m_out;  // bytes waiting to be written

    mutable std::mutex m_mutex;  // guards m_queue and m_sendLimits
    std::deque<Outgoing> m_queue;
    TransportLimits m_sendLimits;
};

}  // namespace tagwell::opcua
