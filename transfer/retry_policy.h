#pragma once
// How each place that tries again does so: how many tries, the pauses between them
// and the bound of one try. A change of policy is a change of this file.

struct RETRY_POLICY {
    int attempts;            // tries in all, the first one included
    unsigned firstPauseMs;   // the pause before the second try
    unsigned laterPauseMs;   // the pause before each try after the second
    long tryTimeoutMs;       // the bound of one try; 0: the network layer's own bounds
};

// The downloader (downloader.cpp): a resumed download whose range the server refuses
// goes once more from the file's start, at once. A fetch into memory (model pictures,
// small answers) gives up after a minute; a download itself has the network layer's
// connect and stall bounds only.
constexpr RETRY_POLICY kDownloaderRetry{2, 0, 0, 60000};

// The file lists of the vehicle information screen: an empty answer is asked for
// again, three tries a second apart.
constexpr RETRY_POLICY kFileListRetry{3, 1000, 1000, 0};

// The start screen's model list: a session and the list again when the answer gives
// no usable model, three attempts a second apart.
constexpr RETRY_POLICY kModelListRetry{3, 1000, 1000, 0};

// The older copy onto the card (legacy_copy.cpp): a file that fails is copied again
// after 3 s, and once more after 5 s.
constexpr RETRY_POLICY kLegacyCopyRetry{3, 3000, 5000, 0};
