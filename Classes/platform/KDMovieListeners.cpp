/*
 * Passes each report of the hints viewer on to the registered delegates. Both reports walk a copy
 * of the set, so listeners can come and go during a round.
 */
#include "platform/KDMovieListeners.h"

#include <vector>

KDMovieListeners& KDMovieListeners::get() {
    // Never destroyed: listeners leave it from their destructors, some of which run at exit.
    static KDMovieListeners* listeners = new KDMovieListeners();
    return *listeners;
}

void KDMovieListeners::addMovieDelegate(KDMovieDelegate* delegate) {
    if (delegate) _delegates.insert(delegate);
}

void KDMovieListeners::removeMovieDelegate(KDMovieDelegate* delegate) {
    if (delegate) _delegates.erase(delegate);
}

void KDMovieListeners::onMoviesFinished() {
    // A listener that is removed earlier in the round may already be destroyed, so each pointer is
    // looked up again before it is called.
    const std::vector<KDMovieDelegate*> told(_delegates.begin(), _delegates.end());
    for (KDMovieDelegate* listener : told) {
        if (_delegates.count(listener)) listener->onMoviesFinished();
    }
}

void KDMovieListeners::onMovieStarted(const std::string& movieName) {
    const std::vector<KDMovieDelegate*> told(_delegates.begin(), _delegates.end());
    for (KDMovieDelegate* listener : told) {
        if (_delegates.count(listener)) listener->onMovieStarted(movieName);
    }
}
