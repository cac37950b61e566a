#include "engine/network/HttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

namespace engine {
namespace network {
namespace {

HttpClient* s_instance = nullptr;
unsigned s_generation = 0;
std::atomic<int> s_inFlight{0};   // sent, reply not delivered

// What may be logged of a URL: query and fragment can carry signatures or tokens.
// Only the scheme, host and port: paths and queries may carry tokens.
std::string loggableUrl(const std::string& url) {
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    return url.substr(0, url.find_first_of("/?#", start));
}

constexpr int kMaxRedirects = 10;
constexpr long kMaxConnectionsPerHost = 6;

// Scheme, host and port (the scheme's default when none is given) of a URL; empty when it does not parse.
std::string originOf(const std::string& url) {
    CURLU* parts = curl_url();
    if (!parts) return "";
    std::string origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parts);
    return origin;
}

std::atomic<bool> s_loopbackRedirectsAllowed{false};

bool isRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

}  // namespace

std::string HttpClient::redirectTarget(const std::string& from, const std::string& location, bool& keepHeaders) {
    keepHeaders = false;
    const std::string target = originOf(location);
    const bool loopback = s_loopbackRedirectsAllowed && target.compare(0, 17, "http://127.0.0.1:") == 0;
    if (target.compare(0, 8, "https://") != 0 && !loopback) return "";
    const std::string source = originOf(from);
    keepHeaders = !source.empty() && source == target;
    return location;
}

void HttpClient::setLoopbackRedirectsAllowed(bool allowed) { s_loopbackRedirectsAllowed = allowed; }

struct HttpClient::Worker {
    // Everything the network thread needs of a request, copied on the main thread at send().
    struct Job {
        HttpRequest* request = nullptr;   // retained by send(); its count is touched on the main thread only
        std::string url;
        bool post = false;
        std::vector<char> body;
        std::vector<std::string> headers;
        int connectTimeout = 0;
        int readTimeout = 0;
        int totalTimeout = 0;
        std::string proxy;
        std::string extraCertificatesFile;
        size_t maxBytes = 0;
    };
    struct Outcome {
        bool succeed = false;
        long code = HttpResponse::kConnectionFailed;
        std::vector<char> data;
        std::vector<char> header;
        std::string error;
        size_t maxBytes = 0;   // 0: any size
        bool tooLarge = false;
        std::string finalUrl;
    };
    // A job under way: its handle, the hop of a redirect chain it is on and what that hop brought.
    struct Transfer {
        Job job;
        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        std::string url;
        bool keepHeaders = true;
        bool post = false;
        int hop = 0;
        bool freshConnection = false;   // the hop goes again, on a connection of its own
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
        Outcome outcome;
        char errorBuffer[CURL_ERROR_SIZE] = {0};
    };

    // A reply on its way to the main thread, owning the request's reference: settled once the callback
    // has run, or when destroyed unrun (by Director::destroyInstance, on the main thread).
    struct Delivery {
        explicit Delivery(HttpRequest* held) : request(held) {}
        ~Delivery() { settle(); }
        void settle() {
            if (!request) return;
            std::exchange(request, nullptr)->release();
            --s_inFlight;
        }
        HttpRequest* request;
    };

    explicit Worker(unsigned generation);
    ~Worker();

    void enqueue(Job job);
    void run();
    void begin(Job job);
    // Starts the transfer's current hop; false, with the failure in its outcome, when it cannot start.
    bool startHop(Transfer& transfer);
    // The hop of `curl` ended: follows a redirect or delivers the reply.
    void endHop(CURL* curl, CURLcode result);
    void finish(CURL* curl);
    // Whether the failed hop went out only on connections kept from earlier transfers, all of which
    // were closed before a byte of the reply came (the server closing them as idle).
    static bool closedBeforeReply(CURL* curl, CURLcode result, const Outcome& outcome);
    void deliver(const Job& job, Outcome outcome);
    // The system's CA bundle followed by the extra file's certificates, read again only when the file's
    // name, size or modification time changes; empty when the extra file holds no certificate (the
    // system's alone count).
    const std::string& trustedCertificates(const std::string& extraFile);
    // A private file of this process holding trustedCertificates(extraFile), written anew (under a new
    // name) when they change; empty when they are empty or the file cannot be written. libcurl keeps
    // the store it makes of a named file for every later connection, where a bundle handed over in
    // memory is parsed again by each connection: on a slow machine a page's pictures, each on a new
    // connection, then outlasted the handshake time-outs.
    const std::string& trustedCertificatesFile(const std::string& extraFile);

    static size_t onBody(char* bytes, size_t size, size_t count, void* outcome);
    static size_t onHeader(char* bytes, size_t size, size_t count, void* outcome);

    const unsigned generation;
    CURLM* multi = nullptr;
    std::string systemBundle;        // the path libcurl trusts by default
    std::string extraFile;           // network thread only, as are the three below
    struct stat extraFileStamp = {};
    bool extraFileRead = false;
    std::string certificates;
    std::string certificatesFile;          // what trustedCertificatesFile wrote, removed when replaced
    std::string certificatesFileSource;    // the text it holds
    std::mutex mutex;
    std::deque<Job> queue;
    std::vector<HttpRequest*> abandoned;   // aborted by shutdown; released on the main thread after join
    std::atomic<bool> stopping{false};
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;   // network thread only
    std::thread thread;
};

HttpClient::Worker::Worker(unsigned generationOfClient) : generation(generationOfClient) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (CURL* probe = curl_easy_init()) {
        char* bundle = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) systemBundle = bundle;
        curl_easy_cleanup(probe);
    }
    multi = curl_multi_init();
    // As browsers do: at most this many connections to one host at a time, the other transfers waiting
    // for one of them (a wait that no connect time-out counts). A page's pictures, asked for all at once,
    // so share a few connections instead of each making a TLS handshake of its own at the same moment,
    // which on a slow machine took longer than the connect time-out.
    if (multi) curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    if (multi) thread = std::thread([this] { run(); });
}

HttpClient::Worker::~Worker() {
    stopping = true;
    if (multi) curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    for (Job& job : queue) {
        job.request->release();
        --s_inFlight;
    }
    for (HttpRequest* request : abandoned) {
        request->release();
        --s_inFlight;
    }
    if (multi) curl_multi_cleanup(multi);
    if (!certificatesFile.empty()) ::unlink(certificatesFile.c_str());
    curl_global_cleanup();
}

void HttpClient::Worker::enqueue(Job job) {
    if (!multi) {
        Outcome failed;
        failed.error = "libcurl could not be initialised";
        deliver(job, std::move(failed));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(job));
    }
    curl_multi_wakeup(multi);
}

void HttpClient::Worker::run() {
    while (!stopping) {
        std::deque<Job> arrived;
        {
            std::lock_guard<std::mutex> lock(mutex);
            arrived.swap(queue);
        }
        for (Job& job : arrived) begin(std::move(job));
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // The message does not outlive the handle's removal.
            CURL* curl = message->easy_handle;
            const CURLcode result = message->data.result;
            endHop(curl, result);
        }
        // A wake-up (a new job, or the stop) ends the wait early; libcurl shortens it for its own timers.
        curl_multi_poll(multi, nullptr, 0, transfers.empty() ? 60000 : 1000, nullptr);
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [curl, transfer] : transfers) {
        curl_multi_remove_handle(multi, curl);
        curl_slist_free_all(transfer->headers);
        curl_easy_cleanup(curl);
        abandoned.push_back(transfer->job.request);
    }
    transfers.clear();
}

void HttpClient::Worker::begin(Job job) {
    auto transfer = std::make_unique<Transfer>();
    transfer->job = std::move(job);
    transfer->url = transfer->job.url;
    transfer->post = transfer->job.post;
    if (transfer->job.totalTimeout > 0) {
        transfer->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(transfer->job.totalTimeout);
    }
    transfer->curl = curl_easy_init();
    if (!transfer->curl) {
        Outcome failed;
        failed.error = "libcurl could not be initialised";
        deliver(transfer->job, std::move(failed));
        return;
    }
    CURL* curl = transfer->curl;
    Transfer& started = *transfer;
    transfers[curl] = std::move(transfer);
    if (!startHop(started)) finish(curl);
}

bool HttpClient::Worker::startHop(Transfer& transfer) {
    const Job& job = transfer.job;
    CURL* curl = transfer.curl;
    transfer.outcome = Outcome();
    transfer.outcome.maxBytes = job.maxBytes;
    transfer.outcome.finalUrl = transfer.url;
    transfer.errorBuffer[0] = '\0';
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string& trustedFile =
        job.extraCertificatesFile.empty() ? systemBundle : trustedCertificatesFile(job.extraCertificatesFile);
    if (!trustedFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, trustedFile.c_str());
        // libcurl keeps the store it made of a named file for later connections only when no
        // certificate folder is named besides it (the system's folder holds the same certificates).
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    } else if (!job.extraCertificatesFile.empty()) {
        const std::string& trusted = trustedCertificates(job.extraCertificatesFile);
        if (!trusted.empty()) {
            curl_blob blob{const_cast<char*>(trusted.data()), trusted.size(), CURL_BLOB_COPY};
            curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_PROXY, job.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (transfer.freshConnection) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.connectTimeout > 0 ? job.connectTimeout : 0));
    if (job.readTimeout > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job.readTimeout));
    }
    if (transfer.deadline != std::chrono::steady_clock::time_point::max()) {
        // The hops of a redirect share the one limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            transfer.outcome.error = "the transfer took longer than " + std::to_string(job.totalTimeout) + " s";
            return false;
        }
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    if (job.maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBytes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Worker::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer.outcome);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer.outcome);

    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
    for (const std::string& line : transfer.keepHeaders ? job.headers : std::vector<std::string>{}) {
        // A line break inside a line would smuggle in further headers.
        if (line.find_first_of("\r\n") != std::string::npos) continue;
        curl_slist* grown = curl_slist_append(transfer.headers, line.c_str());
        if (!grown) {
            transfer.outcome.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
            return false;
        }
        transfer.headers = grown;
    }
    // No "Expect: 100-continue" round trip before large bodies.
    if (curl_slist* grown = curl_slist_append(transfer.headers, "Expect:")) transfer.headers = grown;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers);

    if (transfer.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.empty() ? "" : job.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        transfer.outcome.error = "libcurl could not start the transfer";
        return false;
    }
    return true;
}

void HttpClient::Worker::endHop(CURL* curl, CURLcode result) {
    auto found = transfers.find(curl);
    if (found == transfers.end()) return;
    Transfer& transfer = *found->second;
    curl_multi_remove_handle(multi, curl);
    Outcome& outcome = transfer.outcome;
    if (result == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.code);
        outcome.succeed = true;
    } else if (!transfer.freshConnection && closedBeforeReply(curl, result, outcome)) {
        // Every connection it was sent on had been closed by the server: once more on a new one. A
        // request that got any of a reply is never sent again.
        log("HttpClient: %s closed a kept connection before replying; sending again on a new one",
            loggableUrl(transfer.url).c_str());
        transfer.freshConnection = true;
        if (startHop(transfer)) return;
        finish(curl);
        return;
    } else {
        outcome.code = HttpResponse::kConnectionFailed;
        if (result == CURLE_FILESIZE_EXCEEDED) outcome.tooLarge = true;
        outcome.data.clear();
        outcome.error = outcome.tooLarge ? "the reply body is larger than " + std::to_string(transfer.job.maxBytes) + " bytes"
                        : transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
        log("HttpClient: %s failed: %s", loggableUrl(transfer.url).c_str(), outcome.error.c_str());
    }

    // Redirects are followed here, hop by hop, so that each hop decides where the header lines and the body go.
    char* location = nullptr;
    if (outcome.succeed && isRedirect(outcome.code) && transfer.hop < kMaxRedirects &&
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        bool sameOrigin = false;
        const std::string next = redirectTarget(transfer.url, location, sameOrigin);
        // 307 and 308 repeat the request as it was: a POST's body goes to its own origin only.
        const bool repeats = outcome.code == 307 || outcome.code == 308;
        if (!next.empty() && !(transfer.post && repeats && !sameOrigin)) {
            transfer.keepHeaders = transfer.keepHeaders && sameOrigin;
            // 303, and 301 and 302 after a POST, continue as a GET.
            if (!repeats) transfer.post = false;
            transfer.url = next;
            ++transfer.hop;
            if (startHop(transfer)) return;
        }
    }
    finish(curl);
}

bool HttpClient::Worker::closedBeforeReply(CURL* curl, CURLcode result, const Outcome& outcome) {
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING) return false;
    long connects = -1;
    long headerBytes = -1;
    curl_off_t bodyBytes = -1;
    if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headerBytes) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes) != CURLE_OK) {
        return false;
    }
    return connects == 0 && headerBytes == 0 && bodyBytes == 0 && outcome.header.empty() && outcome.data.empty();
}

void HttpClient::Worker::finish(CURL* curl) {
    auto found = transfers.find(curl);
    if (found == transfers.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers.erase(found);
    curl_slist_free_all(transfer->headers);
    curl_easy_cleanup(curl);
    deliver(transfer->job, std::move(transfer->outcome));
}

const std::string& HttpClient::Worker::trustedCertificates(const std::string& file) {
    struct stat stamp = {};
    if (::stat(file.c_str(), &stamp) != 0) stamp = {};
    if (extraFileRead && file == extraFile && stamp.st_size == extraFileStamp.st_size &&
        stamp.st_mtim.tv_sec == extraFileStamp.st_mtim.tv_sec &&
        stamp.st_mtim.tv_nsec == extraFileStamp.st_mtim.tv_nsec && stamp.st_ino == extraFileStamp.st_ino) {
        return certificates;
    }
    extraFile = file;
    extraFileStamp = stamp;
    extraFileRead = true;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream read;
    if (in) read << in.rdbuf();
    const std::string text = read.str();
    certificates.clear();
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        log("HttpClient: no certificates in %s; only the system's are trusted", file.c_str());
        return certificates;
    }
    std::ifstream system(systemBundle, std::ios::binary);
    std::ostringstream bundle;
    if (system) bundle << system.rdbuf();
    certificates = bundle.str() + "\n" + text;
    return certificates;
}

const std::string& HttpClient::Worker::trustedCertificatesFile(const std::string& extraFile) {
    const std::string& text = trustedCertificates(extraFile);
    if (text.empty()) return systemBundle;
    if (!certificatesFile.empty() && text == certificatesFileSource) return certificatesFile;
    if (!certificatesFile.empty()) ::unlink(certificatesFile.c_str());
    certificatesFile.clear();
    certificatesFileSource = text;
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/kodara-trusted-XXXXXX";
    const int fd = ::mkstemp(name.data());   // readable and writable by this user only
    if (fd < 0) return certificatesFile;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + written, text.size() - written);
        if (wrote <= 0) break;
        written += static_cast<size_t>(wrote);
    }
    ::close(fd);
    if (written == text.size()) {
        certificatesFile = name;
    } else {
        ::unlink(name.c_str());
    }
    return certificatesFile;
}

void HttpClient::Worker::deliver(const Job& job, Outcome outcome) {
    const unsigned sender = generation;
    // The reply alone owns the request, so that it is let go on the main thread also when the director
    // drops the reply unrun (the director gone, or going, before the transfer ended).
    Director::performInMainThread([delivery = std::make_shared<Delivery>(job.request),
                                   result = std::make_shared<Outcome>(std::move(outcome)), sender] {
        HttpRequest* request = delivery->request;
        HttpClient* client = (s_instance && s_generation == sender) ? s_instance : nullptr;
        auto* response = new HttpResponse(request);
        response->setSucceed(result->succeed);
        response->setResponseCode(result->code);
        response->setResponseData(std::move(result->data));
        response->setResponseHeader(std::move(result->header));
        response->setErrorBuffer(result->error);
        response->setTooLarge(result->tooLarge);
        response->setFinalUrl(result->finalUrl);
        ccHttpRequestCallback callback = request->getCallback();
        if (callback) callback(client, response);
        response->release();
        delivery->settle();
    });
}

size_t HttpClient::Worker::onBody(char* bytes, size_t size, size_t count, void* outcome) {
    Outcome& into = *static_cast<Outcome*>(outcome);
    const size_t length = size * count;
    if (into.maxBytes > 0 && length > into.maxBytes - into.data.size()) {
        // Returning less than was given ends the transfer.
        into.tooLarge = true;
        return 0;
    }
    into.data.insert(into.data.end(), bytes, bytes + length);
    return length;
}

size_t HttpClient::Worker::onHeader(char* bytes, size_t size, size_t count, void* outcome) {
    auto& header = static_cast<Outcome*>(outcome)->header;
    const size_t length = size * count;
    // A status line starts the headers of another response (an interim 1xx or a redirect's target):
    // only the final response's headers are kept.
    if (length >= 5 && std::string(bytes, 5) == "HTTP/") header.clear();
    header.insert(header.end(), bytes, bytes + length);
    return length;
}

HttpClient* HttpClient::getInstance() {
    if (!s_instance) s_instance = new HttpClient();
    return s_instance;
}

void HttpClient::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

HttpClient::HttpClient() : _worker(std::make_unique<Worker>(++s_generation)) {}

HttpClient::~HttpClient() = default;

int HttpClient::getRequestsInFlight() { return s_inFlight; }

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    request->retain();
    ++s_inFlight;
    Worker::Job job;
    job.request = request;
    Director::getInstance();   // the replies come back through its queue
    job.url = request->getUrl();
    job.post = request->getRequestType() == HttpRequest::Type::POST;
    if (job.post && request->getRequestDataSize() > 0) {
        job.body.assign(request->getRequestData(), request->getRequestData() + request->getRequestDataSize());
    }
    job.headers = request->getHeaders();
    job.connectTimeout = _timeoutForConnect;
    job.readTimeout = _timeoutForRead;
    job.totalTimeout = request->getTimeout();
    job.proxy = _proxy;
    job.extraCertificatesFile = _extraCertificatesFile;
    job.maxBytes = request->getMaxResponseSize();
    _worker->enqueue(std::move(job));
}

}  // namespace network
}  // namespace engine
