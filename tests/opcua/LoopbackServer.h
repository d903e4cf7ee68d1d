#pragma once

// A small OPC UA server on a loopback port for the tests of the client: it
// speaks the transport and secure channel, answers the services a connect
// needs, and hands every request to a handler that a test may replace, so
// that a test can answer late, wrongly, never, or with a broken message.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/BinaryEncoder.h"
#include "automation/opcua/ServiceCodec.h"

namespace tagwell::opcua::test {

class LoopbackServer {
public:
    struct Request {
        uint32_t typeId = 0;
        uint32_t requestId = 0;
        uint32_t requestHandle = 0;
        std::string body;  // after the request header
    };
    // What the server does with a request: send `bytes` (whole chunks, built
    // with reply() or by hand), and/or close the connection.
    struct Action {
        std::string bytes;
        bool close = false;
    };
    using Handler = std::function<Action(const Request&)>;

    struct Config {
        uint32_t receiveBufferSize = 65536;
        uint32_t sendBufferSize = 65536;
        uint32_t maxMessageSize = 0;
        uint32_t maxChunkCount = 0;
        uint32_t tokenLifetime = 600000;
        uint32_t refuseHelloWith = 0;  // a status: answer HEL with ERR and close
        std::string anonymousPolicyId = "anonymous-policy";
        uint32_t maxNodesPerRead = 0;
        uint32_t maxMonitoredItemsPerCall = 0;
        // Reads of more nodes are refused with BadTooManyOperations, whatever
        // maxNodesPerRead announces (0: none are).
        uint32_t enforcedNodesPerRead = 0;
        // GetEndpoints lists first an endpoint without security for user
        // names only, then the one for anonymous users.
        bool userNameEndpointFirst = false;
        std::vector<std::string> namespaces{"http://opcfoundation.org/UA/", "urn:loopback"};
    };

    LoopbackServer();
    explicit LoopbackServer(Config config);
    ~LoopbackServer();

    std::string url() const;
    uint16_t port() const { return m_port; }

    // Replaces the answer to one service (by request encoding id).
    void handle(uint32_t requestTypeId, Handler handler);

    // A complete MSG chunk (or several, for a body larger than `chunkBody`)
    // answering the request; the body starts with the response's encoding id.
    std::string reply(const Request& request, std::string_view body, size_t chunkBody = 0);
    // A response body: encoding id, header with the service result, fields.
    static std::string responseBody(uint32_t responseTypeId, const Request& request, uint32_t serviceResult,
                                    const std::function<void(BinaryEncoder&)>& fields);
    // Sends bytes on the current connection from outside a handler.
    void sendRaw(const std::string& bytes);
    // Closes the current connection.
    void dropConnection();

    // What the server received so far: encoding ids of the requests in order,
    // and the number of OPN requests (the first plus renewals).
    std::vector<uint32_t> requestTypes() const;
    std::vector<Request> requests(uint32_t typeId) const;
    int openRequests() const { return m_opens; }
    bool sawClose() const { return m_sawClose; }
    // Waits (bounded) until `count` requests of the type arrived.
    bool waitForRequests(uint32_t typeId, size_t count, std::chrono::milliseconds bound = std::chrono::seconds(5));
    bool waitForOpens(int count, std::chrono::milliseconds bound = std::chrono::seconds(5));

    // The default answers, for handlers that add to them.
    Action defaultAction(const Request& request);

private:
    void serve();
    bool serveConnection(int fd);
    bool handleChunk(int fd, const std::string& chunk, std::string& partial);
    void sendAll(int fd, const std::string& bytes);

    Config m_config;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_client{-1};
    std::atomic<int> m_opens{0};
    std::atomic<bool> m_sawClose{false};
    uint32_t m_channelId = 0;
    uint32_t m_sequence = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<uint32_t, Handler> m_handlers;
    std::vector<Request> m_requests;
    std::mutex m_sendMutex;
};

}  // namespace tagwell::opcua::test
