package net.wexal.decode.sdk;

/**
 * One key press, ready for an emitter: Android's {@code
 * ConsumerIrManager.transmit(press.carrierHz(), press.pattern())} takes it as it is.
 */
public final class Press {
  private final int carrierHz;
  private final int[] pattern;

  Press(int carrierHz, int[] pattern) {
    this.carrierHz = carrierHz;
    this.pattern = pattern;
  }

  /** The carrier frequency in Hz: the remote card's, else 38000. */
  public int carrierHz() { return carrierHz; }

  /**
   * The durations in microseconds: mark (carrier on), space, mark, ... The array is this press's
   * own; the caller may keep or change it.
   */
  public int[] pattern() { return pattern; }
}
