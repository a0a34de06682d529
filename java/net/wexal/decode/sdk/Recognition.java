package net.wexal.decode.sdk;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/** What a captured signal is to a loaded binary: {@link Remote#recognize}'s answer. */
public final class Recognition {
  /** At least one press recognised. */
  public static final int MATCH = 0;
  /** No frame of the capture is a press of the binary. */
  public static final int NO_MATCH = 1;
  /** No match, and a frame agrees with a press but ends early. */
  public static final int CUT = 2;
  /** A field the capture does not determine. */
  public static final int UNDETERMINED = 255;

  /** One recognised press: one frame of the capture, or several equal frames in a row. */
  public static final class Match {
    private final int[] keys;
    private final int toggle;
    private final int function;
    private final int power;
    private final int mode;
    private final int temperatureIndex;
    private final int windSpeed;
    private final int swing;
    private final int windPosition;
    private final int frames;
    private final int firstFrame;
    private final int maxDeviationUs;
    private final int copies;

    Match(int[] record, int at, int keyCount) {
      keys = Arrays.copyOfRange(record, at, at + keyCount);
      int i = at + keyCount;
      toggle = record[i];
      function = record[i + 1];
      power = record[i + 2];
      mode = record[i + 3];
      temperatureIndex = record[i + 4];
      windSpeed = record[i + 5];
      swing = record[i + 6];
      windPosition = record[i + 7];
      frames = record[i + 8];
      firstFrame = record[i + 9];
      maxDeviationUs = record[i + 10];
      copies = record[i + 11];
    }

    static final int FIELDS = 12;

    /** Every key code that sends it, ascending. */
    public int[] keys() { return keys.clone(); }

    /** Command-typed: the toggle phase (0 or 1), else {@link #UNDETERMINED}. */
    public int toggle() { return toggle; }

    /** Air conditioners: the key function (1 power .. 7 wind fix), else UNDETERMINED. */
    public int function() { return function; }

    /** Air conditioners: 0 on, 1 off, as the decoder numbers them; else UNDETERMINED. */
    public int power() { return power; }

    public int mode() { return mode; }

    /** Degrees minus 16, or UNDETERMINED. */
    public int temperatureIndex() { return temperatureIndex; }

    public int windSpeed() { return windSpeed; }

    /** 0 swinging, 1 a fixed position, or UNDETERMINED. */
    public int swing() { return swing; }

    public int windPosition() { return windPosition; }

    /** Frames of the capture this press covers, and the index of its first. */
    public int frames() { return frames; }

    public int firstFrame() { return firstFrame; }

    /** The largest distance of a captured duration from the binary's, in microseconds. */
    public int maxDeviationUs() { return maxDeviationUs; }

    /** Whole copies of the press in its frames: more than one when a button was held. */
    public int copies() { return copies; }
  }

  private final int result;
  private final int frames;
  private final List<Match> matches;

  Recognition(int result, int frames, List<Match> matches) {
    this.result = result;
    this.frames = frames;
    this.matches = Collections.unmodifiableList(matches);
  }

  /** {@link #MATCH}, {@link #NO_MATCH} or {@link #CUT}. */
  public int result() { return result; }

  /** The frames the capture splits into. */
  public int frames() { return frames; }

  /** The recognised presses (at most 8). */
  public List<Match> matches() { return matches; }

  public boolean matched() { return result == MATCH; }
}
