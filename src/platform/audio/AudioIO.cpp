/*
 * Hands out one process-wide backend: the installed one if set, otherwise the platform's, built
 * once on first use. Installed backends stay owned by the caller.
 */
#include "platform/audio/AudioIO.h"

#include <atomic>

namespace zorv {

std::unique_ptr<AudioBackend> makePlatformAudioBackend();

namespace {
std::atomic<AudioBackend*> installed{nullptr};
} // namespace

AudioBackend& AudioBackend::shared() {
    if (AudioBackend* b = installed.load())
        return *b;
    static const std::unique_ptr<AudioBackend> platform = makePlatformAudioBackend();
    return *platform;
}

void AudioBackend::setShared(AudioBackend* backend) {
    installed.store(backend);
}

} // namespace zorv
