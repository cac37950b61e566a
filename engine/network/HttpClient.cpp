#include "engine/network/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

namespace engine {
namespace network {
namespace {

HttpClient* s_instance = nullptr;
unsigned s_generation = 0;

// What may be logged of a URL: query and fragment can carry signatures or tokens.
// Only the scheme, host and port: paths and queries may carry tokens.
std::string loggableUrl(const std::string& url) {
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    return url.substr(0, url.find_first_of("/?#", start));
}

constexpr int kMaxRedirects = 10;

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
        Scheduler* scheduler = nullptr;
        std::string url;
        bool post = false;
        std::vector<char> body;
        std::vector<std::string> headers;
        int connectTimeout = 0;
        int readTimeout = 0;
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

    explicit Worker(unsigned generation);
    ~Worker();

    void enqueue(Job job);
    void run();
    Outcome perform(const Job& job);
    // One transfer to the URL, without following a redirect.
    Outcome performOnce(const Job& job, const std::string& url, bool withHeaders, bool post);
    void deliver(const Job& job, Outcome outcome);
    // The system's CA bundle followed by the extra file's certificates, read again when the file's
    // name or contents change; empty when the extra file cannot be read (the system's alone count).
    const std::string& trustedCertificates(const std::string& extraFile);

    static size_t onBody(char* bytes, size_t size, size_t count, void* outcome);
    static size_t onHeader(char* bytes, size_t size, size_t count, void* outcome);
    static int onProgress(void* worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const unsigned generation;
    CURL* curl = nullptr;
    std::string systemBundle;        // the path libcurl trusts by default
    std::string extraFile;           // network thread only, as are the two below
    std::string extraFileText;
    std::string certificates;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::vector<HttpRequest*> abandoned;   // aborted by shutdown; released on the main thread after join
    std::atomic<bool> stopping{false};
    std::thread thread;
};

HttpClient::Worker::Worker(unsigned generationOfClient) : generation(generationOfClient) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    curl = curl_easy_init();
    char* bundle = nullptr;
    if (curl && curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) systemBundle = bundle;
    thread = std::thread([this] { run(); });
}

HttpClient::Worker::~Worker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    for (Job& job : queue) job.request->release();
    for (HttpRequest* request : abandoned) request->release();
    if (curl) curl_easy_cleanup(curl);
    curl_global_cleanup();
}

void HttpClient::Worker::enqueue(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void HttpClient::Worker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        Outcome outcome = perform(job);
        if (stopping) {
            std::lock_guard<std::mutex> lock(mutex);
            abandoned.push_back(job.request);
            return;
        }
        deliver(job, std::move(outcome));
    }
}

HttpClient::Worker::Outcome HttpClient::Worker::perform(const Job& job) {
    Outcome outcome;
    if (!curl) {
        outcome.error = "libcurl could not be initialised";
        return outcome;
    }
    // Redirects are followed here, hop by hop, so that each hop decides where the header lines go.
    std::string url = job.url;
    bool keepHeaders = true;
    bool post = job.post;
    for (int hop = 0;; ++hop) {
        outcome = performOnce(job, url, keepHeaders, post);
        outcome.finalUrl = url;
        if (!outcome.succeed || !isRedirect(outcome.code) || hop == kMaxRedirects) return outcome;
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) return outcome;
        bool sameOrigin = false;
        const std::string next = redirectTarget(url, location, sameOrigin);
        if (next.empty()) return outcome;
        keepHeaders = keepHeaders && sameOrigin;
        // 303, and 301 and 302 after a POST, continue as a GET; 307 and 308 repeat the request.
        if (outcome.code == 301 || outcome.code == 302 || outcome.code == 303) post = false;
        url = next;
    }
}

HttpClient::Worker::Outcome HttpClient::Worker::performOnce(const Job& job, const std::string& url, bool withHeaders,
                                                            bool post) {
    Outcome outcome;
    outcome.maxBytes = job.maxBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.extraCertificatesFile.empty()) {
        const std::string& trusted = trustedCertificates(job.extraCertificatesFile);
        if (!trusted.empty()) {
            curl_blob blob{const_cast<char*>(trusted.data()), trusted.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_PROXY, job.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.connectTimeout > 0 ? job.connectTimeout : 0));
    if (job.readTimeout > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job.readTimeout));
    }
    if (job.maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBytes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Worker::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &outcome);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &outcome);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    curl_slist* headers = nullptr;
    bool headersComplete = true;
    for (const std::string& line : withHeaders ? job.headers : std::vector<std::string>{}) {
        // A line break inside a line would smuggle in further headers.
        if (line.find_first_of("\r\n") != std::string::npos) continue;
        curl_slist* grown = curl_slist_append(headers, line.c_str());
        if (!grown) {
            headersComplete = false;
            break;
        }
        headers = grown;
    }
    // No "Expect: 100-continue" round trip before large bodies.
    if (curl_slist* grown = curl_slist_append(headers, "Expect:")) headers = grown;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.empty() ? "" : job.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    CURLcode result = headersComplete ? curl_easy_perform(curl) : CURLE_OUT_OF_MEMORY;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    if (result == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.code);
        outcome.succeed = true;
    } else {
        outcome.code = HttpResponse::kConnectionFailed;
        if (result == CURLE_FILESIZE_EXCEEDED) outcome.tooLarge = true;
        outcome.data.clear();
        outcome.error = outcome.tooLarge ? "the reply body is larger than " + std::to_string(job.maxBytes) + " bytes"
                                         : errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
        if (!stopping) log("HttpClient: %s failed: %s", loggableUrl(url).c_str(), outcome.error.c_str());
    }
    return outcome;
}

const std::string& HttpClient::Worker::trustedCertificates(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream read;
    if (in) read << in.rdbuf();
    const std::string text = read.str();
    if (file == extraFile && text == extraFileText) return certificates;
    extraFile = file;
    extraFileText = text;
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

void HttpClient::Worker::deliver(const Job& job, Outcome outcome) {
    HttpRequest* request = job.request;
    auto result = std::make_shared<Outcome>(std::move(outcome));
    const unsigned sender = generation;
    job.scheduler->performFunctionInCocosThread([request, result, sender] {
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
        request->release();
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

int HttpClient::Worker::onProgress(void* worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Worker*>(worker)->stopping ? 1 : 0;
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

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    request->retain();
    Worker::Job job;
    job.request = request;
    job.scheduler = Director::getInstance()->getScheduler();
    job.url = request->getUrl();
    job.post = request->getRequestType() == HttpRequest::Type::POST;
    if (job.post && request->getRequestDataSize() > 0) {
        job.body.assign(request->getRequestData(), request->getRequestData() + request->getRequestDataSize());
    }
    job.headers = request->getHeaders();
    job.connectTimeout = _timeoutForConnect;
    job.readTimeout = _timeoutForRead;
    job.proxy = _proxy;
    job.extraCertificatesFile = _extraCertificatesFile;
    job.maxBytes = request->getMaxResponseSize();
    _worker->enqueue(std::move(job));
}

}  // namespace network
}  // namespace engine
