// The SOUND service's start and stop for the sound tests, made the way
// the sound service makes them: its record, one mixer, Init, default rate
// 11000. Installed in the lifecycle's table, so that k4xDeviceInit and
// k4xDeviceTerminate run them.
#ifndef SOUND_SERVICE_H
#define SOUND_SERVICE_H

void InstallSoundService();

#endif
