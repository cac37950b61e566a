// KDPosixProcessLauncher: the system's KDProcessLauncher, through posix_spawnp with the caller's
// environment. The platform layer's default launcher.
#pragma once
#include "platform/KDProcessLauncher.h"

class KDPosixProcessLauncher : public KDProcessLauncher {
public:
    long start(const std::vector<std::string>& arguments) override;
    int wait(long process) override;
    void terminate(long process) override;
    int run(const std::vector<std::string>& arguments, std::string* output) override;
};
