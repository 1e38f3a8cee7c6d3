# Sourced by the Wine end-to-end tests. write_settings_file PATH MUSIC SOUND FLAGS FULLSCREEN
# writes a save file that holds only the settings (the 12-byte form: magic, checksum of
# the settings, the four settings bytes). The tests that read the console window at its
# own size start with the fullscreen setting off this way.
write_settings_file() {
    mkdir -p "$(dirname "$1")"
    python3 - "$@" <<'PY'
import struct, sys
settings = bytes(int(v) for v in sys.argv[2:6])
h = 2166136261
for b in settings:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
open(sys.argv[1], "wb").write(b"MQZ4" + struct.pack("<I", h) + settings)
PY
}
