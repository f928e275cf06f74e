/* The k4x API version an application is built against; the loader reads
   both bytes by name. */
unsigned char g_GameVersionMajor = K4X_APP_VERSION_MAJOR;
unsigned char g_GameVersionMinor = K4X_APP_VERSION_MINOR;
