// The show's sound in an audio worklet: the synthesizer's own WebAssembly
// module (tarsk-sound.wasm, handed over by the page as bytes) plays the song
// block by block, converted to 16-bit exactly as the desktop sound stream
// converts it, then scaled back into the floats the browser plays.
'use strict';

const kPcmScale = 1 / 32768;
const kWasiNoSystemCall = 52;

// The few system calls the module's C library may make; it has no files,
// no environment and nothing to print.
function systemImports(memory) {
  const view = () => new DataView(memory().buffer);
  return {
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return 0;
    },
    environ_get() { return 0; },
    fd_write(fd, iovs, iovsLength, written) {
      let total = 0;
      for (let i = 0; i < iovsLength; ++i) total += view().getUint32(iovs + 8 * i + 4, true);
      view().setUint32(written, total, true);
      return 0;
    },
    proc_exit(code) { throw new Error('the sound module exited with ' + code); },
  };
}

function instantiate(bytes) {
  const module = new WebAssembly.Module(bytes);
  let instance = null;
  const memory = () => instance.exports.memory;
  const known = systemImports(memory);
  const imports = {};
  for (const entry of WebAssembly.Module.imports(module)) {
    imports[entry.module] = imports[entry.module] || {};
    imports[entry.module][entry.name] = known[entry.name] || (() => kWasiNoSystemCall);
  }
  instance = new WebAssembly.Instance(module, imports);
  if (instance.exports._initialize) instance.exports._initialize();
  return instance.exports;
}

class TarskSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions;
    this.sound = null;
    this.started = false;
    this.view = null;
    // The page may ask for the first frames of 16-bit sound as played.
    this.recordFrames = settings.recordFrames || 0;
    this.recording = this.recordFrames ? new Int16Array(this.recordFrames * 2) : null;
    this.recorded = 0;
    try {
      this.sound = instantiate(settings.wasm);
      if (!this.sound.tarskSoundOpen(sampleRate)) throw new Error('the song does not open');
    } catch (error) {
      this.port.postMessage({error: 'The sound cannot start: ' + error.message});
      this.sound = null;
    }
  }

  // The module's block as 16-bit samples; the view is made again only when
  // the block or the module's memory moves, so a steady stream allocates nothing.
  blockView(pointer, frames) {
    const buffer = this.sound.memory.buffer;
    const view = this.view;
    if (!view || view.buffer !== buffer || view.byteOffset !== pointer || view.length !== frames * 2) {
      this.view = new Int16Array(buffer, pointer, frames * 2);
    }
    return this.view;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.sound) return true;
    const frames = out[0].length;
    const pcm = this.blockView(this.sound.tarskSoundRender(frames), frames);
    const left = out[0];
    const right = out[1] || out[0];
    for (let i = 0; i < frames; ++i) {
      left[i] = pcm[2 * i] * kPcmScale;
      right[i] = pcm[2 * i + 1] * kPcmScale;
    }
    if (!this.started) {
      this.started = true;
      this.port.postMessage({started: currentTime});
    }
    if (this.recording && this.recorded < this.recordFrames) {
      const count = Math.min(frames, this.recordFrames - this.recorded);
      this.recording.set(pcm.subarray(0, count * 2), this.recorded * 2);
      this.recorded += count;
      if (this.recorded === this.recordFrames) {
        this.port.postMessage({recording: this.recording}, [this.recording.buffer]);
        this.recording = null;
      }
    }
    return true;
  }
}

registerProcessor('tarsk-sound', TarskSound);
