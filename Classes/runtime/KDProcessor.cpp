#include "runtime/KDProcessor.h"

namespace {

uint32_t nextProcessorId = 1;

}  // namespace

KDProcessor::KDProcessor() : _id(nextProcessorId++) {}

KDProcessor* KDProcessor::create() {
    KDProcessor* processor = new KDProcessor();
    processor->autorelease();
    return processor;
}

const char* KDProcessor::getClassName() const { return "KDProcessor"; }
