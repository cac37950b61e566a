// KDMovieListeners: the objects that hear when the hints viewer's movies start and finish (the open
// coding screen, the users, the account), and the relay that tells each of them once. The one object
// lives for the whole run; the application hands it the viewer's reports. Main thread.
#pragma once
#include <set>
#include <string>

#include "platform/KDMovieDelegate.h"

class KDMovieListeners : public KDMovieDelegate {
public:
    static KDMovieListeners& get();

    // Null is ignored; a listener added twice hears each report once.
    void addMovieDelegate(KDMovieDelegate* delegate);
    void removeMovieDelegate(KDMovieDelegate* delegate);
    bool hasMovieDelegate(KDMovieDelegate* delegate) const { return _delegates.count(delegate) != 0; }
    bool empty() const { return _delegates.empty(); }

    // Tell every listener; one may remove itself or another while it is told.
    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

private:
    KDMovieListeners() = default;

    std::set<KDMovieDelegate*> _delegates;   // not owned
};
