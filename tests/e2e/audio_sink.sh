# A sound card stand-in for the audio end-to-end tests, sourced after WORK exists and
# before the game starts. The test's own ALSA configuration (a private ~/.asoundrc, HOME
# pointing into WORK) makes the default playback device a file sink whose file is a named
# pipe; paced_sink.py drains the pipe at a card's rate (88200 bytes a second) into
# $CAPTURE. The Linux build reaches it through its ALSA backend, the Windows build
# through Wine's waveOut on Wine's ALSA driver. The caller kills $SINK_PID in its cleanup.
AUDIO_E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BYTES_PER_SECOND=88200
export HOME="$WORK/home"
mkdir -p "$HOME"
FIFO=$WORK/device.fifo
CAPTURE=$WORK/capture.raw
mkfifo "$FIFO"
cat >"$HOME/.asoundrc" <<CONF
pcm.!default {
    type file
    slave.pcm "null"
    file "$FIFO"
    format "raw"
}
CONF
python3 "$AUDIO_E2E_DIR/paced_sink.py" "$FIFO" "$CAPTURE" &
SINK_PID=$!

captured() { stat -c %s "$CAPTURE" 2>/dev/null || echo 0; }
# Waits until the sink has played SECONDS more of the stream than at byte position FROM,
# for at most LIMIT seconds.
wait_played() {
    local from=$1 seconds=$2 limit=$3
    local target=$((from + seconds * BYTES_PER_SECOND))
    wait_for "[ \$(captured) -ge $target ]" "$limit" ||
        fail "the sink played $(captured) bytes, waited for $target (is the audio thread writing?)"
}
# After the game ended: waits for the sink to play the rest and end, renders the music
# alone with PROBE (a command) up to the settings mark and checks the stream.
check_capture() {
    local menu_end=$1 walk_start=$2 settings_start=$3 silence_start=$4
    wait_for "! kill -0 $SINK_PID 2>/dev/null" 30 || fail "the sink did not see the device close"
    # KEEP=folder keeps the stream and the marks for a closer look.
    [ -n "${KEEP:-}" ] && cp "$CAPTURE" "$KEEP/capture.raw" && echo "$*" >"$KEEP/marks"
    $PROBE synth $((settings_start / 2048 + 1)) 0 >"$WORK/reference.raw"
    python3 "$AUDIO_E2E_DIR/audio_capture_check.py" "$CAPTURE" "$WORK/reference.raw" "$@" ||
        fail "the captured stream is wrong"
}
