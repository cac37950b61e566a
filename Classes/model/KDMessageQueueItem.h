// KDMessageQueueItem: one message waiting in the message bus's queue: its name, the one instance that
// receives it (or none: every instance of every listening character) and the argument values handed to
// the scripts it starts. The item holds a reference on its target and on each argument. Owned by the
// queue until popped, then by whoever popped it. Main thread only.
#pragma once
#include <string>
#include <vector>

class KDInstance;
class KDValue;

class KDMessageQueueItem {
public:
    KDMessageQueueItem(const std::string& name, KDInstance* target, const std::vector<KDValue*>& arguments);
    virtual ~KDMessageQueueItem();
    KDMessageQueueItem(const KDMessageQueueItem&) = delete;
    KDMessageQueueItem& operator=(const KDMessageQueueItem&) = delete;

    const std::string& getName() const { return _name; }
    KDInstance* getTarget() const { return _target; }
    const std::vector<KDValue*>& getArguments() const { return _arguments; }

private:
    std::string _name;
    KDInstance* _target;
    std::vector<KDValue*> _arguments;
};
