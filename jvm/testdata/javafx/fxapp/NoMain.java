package fxapp;

/** A JavaFX application as its authors write it: no main of its own. */
public class NoMain extends javafx.application.Application {
    @Override
    public void start() {
        record("started on " + Thread.currentThread().getName());
    }
}
