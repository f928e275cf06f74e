// The services of this build, connected to the device lifecycle.
#ifndef K4XLOADER_SERVICES_H
#define K4XLOADER_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

void k4xLoaderRegisterServices(void);

#ifdef __cplusplus
}
#endif

#endif
