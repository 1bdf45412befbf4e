/*
 * Forwards both world hooks to the shared AudioServer, ignoring their time arguments.
 */
#include "platform/audio/audio_sync.h"

#include "platform/audio/audio_server.h"

void AudioSync::after_tick(double) {
  AudioServer::get().update();
}

void AudioSync::before_draw(double) {
  AudioServer::get().update();
}
