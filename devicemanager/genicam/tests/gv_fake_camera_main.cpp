// A GigE Vision fake camera in a process of its own (Aravis' simulated camera behind a real GVCP/GVSP socket), for
// the loopback tests: they start it inside their private network namespace and kill it to simulate a dead camera.
// Usage: tzdm_genicam_gv_fake_camera <interface> <serial>
#include <arv.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <interface> <serial>\n", argv[0]);
        return 2;
    }
    ArvGvFakeCamera* camera = arv_gv_fake_camera_new(argv[1], argv[2]);
    if (!camera || !arv_gv_fake_camera_is_running(camera)) {
        std::fprintf(stderr, "cannot start the fake camera on %s\n", argv[1]);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        pause(); // the camera runs on its own threads until the process is killed
    }
}
