// KDHttpDelegate: the receiver of KDHttpClient::send. Scenes and service objects implement
// onHttpResponse by multiple inheritance; the reply arrives on the main thread. A receiver destroyed
// before its reply arrives is not called: the client holds only a weak link to it.
// Header only; main thread.
#pragma once
#include <memory>

class KDHttpResponse;

class KDHttpDelegate {
public:
    virtual ~KDHttpDelegate() = default;
    virtual void onHttpResponse(KDHttpResponse* response) = 0;

    // Expires with the receiver.
    std::weak_ptr<void> lifeToken() const { return _life; }

protected:
    KDHttpDelegate() = default;
    KDHttpDelegate(const KDHttpDelegate&) : KDHttpDelegate() {}
    KDHttpDelegate& operator=(const KDHttpDelegate&) { return *this; }

private:
    std::shared_ptr<void> _life = std::make_shared<char>(0);
};
