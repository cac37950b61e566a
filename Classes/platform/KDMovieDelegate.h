// KDMovieDelegate: hears about the hints viewer started by PlatformFunctions::showHints (the application
// object, which forwards to its listeners). Called on the main thread.
#pragma once
#include <string>

class KDMovieDelegate {
public:
    virtual ~KDMovieDelegate() = default;
    virtual void onMoviesFinished() = 0;                       // the viewer ended or could not start
    virtual void onMovieStarted(const std::string& movieName) = 0;  // the first movie of the list, as given
};
