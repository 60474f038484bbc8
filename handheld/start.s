@ The cartridge header and the start-up code of the menu. The BIOS (or a loader) jumps to the
@ first word of the cartridge in ARM state.
    .section .crt0, "ax"
    .arm
    .global _start
_start:
    b       entry
    @ 0x04 to 0x9F: the logo area, left zero (no third-party bytes; see assets/README.md).
    .fill   156, 1, 0
    @ 0xA0: the title, 12 bytes.
    .ascii  "TARVOS"
    .fill   6, 1, 0
    .fill   4, 1, 0             @ 0xAC game code
    .fill   2, 1, 0             @ 0xB0 maker code
    .byte   0x96                @ 0xB2 fixed value
    .byte   0                   @ 0xB3 unit code
    .byte   0                   @ 0xB4 device type
    .fill   7, 1, 0             @ 0xB5 reserved
    .byte   0                   @ 0xBC version
    @ 0xBD complement check: minus the sum of bytes 0xA0 to 0xBC, minus 0x19.
    .byte   (-('T' + 'A' + 'R' + 'V' + 'O' + 'S' + 0x96) - 0x19) & 0xFF
    .fill   2, 1, 0             @ 0xBE reserved

entry:                          @ 0xC0
    @ Forced blank while the first screen is drawn.
    mov     r0, #0x04000000
    mov     r1, #0x80
    strh    r1, [r0]
    @ Cartridge waits of 3 and 1 cycles with the prefetch buffer, the fastest every cart takes.
    ldr     r1, =0x4317
    add     r2, r0, #0x200
    strh    r1, [r2, #4]
    @ Stacks: interrupts, then the program (system mode).
    mov     r0, #0x12
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0x1F
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    @ Copies the code and data that run from internal work RAM, and clears .bss.
    ldr     r0, =__iwram_load
    ldr     r1, =__iwram_start
    ldr     r2, =__iwram_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b
    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
2:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     2b
    ldr     r0, =main
    mov     lr, pc
    bx      r0
3:  b       3b

@ The interrupt handler the BIOS calls (its address goes to 0x03007FFC): acknowledges the
@ interrupts that came and records them where VBlankIntrWait looks (0x03007FF8).
    .global irq_handler
irq_handler:
    mov     r0, #0x04000000
    add     r0, r0, #0x200
    ldrh    r1, [r0]            @ IE
    ldrh    r2, [r0, #2]        @ IF
    and     r1, r1, r2
    strh    r1, [r0, #2]
    ldr     r0, =0x03007FF8
    ldrh    r2, [r0]
    orr     r2, r2, r1
    strh    r2, [r0]
    bx      lr

@ The built-in font of the project, for the screen that tells of a malformed image.
    .section .rodata
    .balign 4
    .global builtin_font
builtin_font:
    .incbin "font.bin"
    .global builtin_font_end
builtin_font_end:
    .balign 4
